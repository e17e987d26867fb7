// The port interface over the table's slots: opening a COM port with its receive thread, writing
// and closing.
#include "serial/port_interface.h"
#include "serial/port_device_name.h"
#include "serial/port_table.h"
#include "serial/receive_thread.h"

namespace {

constexpr DWORD kLineEventMask = EV_RXCHAR | EV_CTS | EV_DSR | EV_RLSD | EV_BREAK | EV_ERR | EV_RING;  // 0x01F9
constexpr DWORD kThreadStopWaitMs = 2550;
constexpr PORT_HANDLE kFreedMemoryHandle = static_cast<PORT_HANDLE>(0xFEEEFEEEu);

void CloseEvent(HANDLE *event) {
  if (*event) {
    CloseHandle(*event);
    *event = 0;
  }
}

// A port that ended by itself (device gone) leaves its receive thread and events behind; they
// are released before the slot is used again, so an old thread never meets the new port's state.
// The old thread's handle is already closed, so it ends without needing PortTableLock.
void ReleaseSlotLeftovers(CSerial &slot) {
  if (slot.m_hThread) {
    slot.SetStopRequested(1);
    if (slot.m_hStopEvent) SetEvent(slot.m_hStopEvent);
    if (WaitForSingleObject(slot.m_hThread, kThreadStopWaitMs) != WAIT_OBJECT_0) {
      DWORD exitCode = 0;
      if (!GetExitCodeThread(slot.m_hThread, &exitCode)) exitCode = 0;
      TerminateThread(slot.m_hThread, exitCode);
    }
    CloseHandle(slot.m_hThread);
    slot.m_hThread = 0;
  }
  CloseEvent(&slot.m_hStopEvent);
  CloseEvent(&slot.m_hDoneEvent);
  CloseEvent(&slot.m_writeOverlapped.hEvent);
  CloseEvent(&slot.m_readOverlapped.hEvent);
}

// Gives the slot back after a failed set-up: closes our device handle and the events made so far.
PORT_HANDLE AbandonOpen(CSerial &slot, HANDLE port) {
  PortTableGuard guard;
  if (slot.PortHandle() != port) return 0;  // already given back, maybe to another port
  CloseEvent(&slot.m_hStopEvent);
  CloseEvent(&slot.m_hDoneEvent);
  CloseEvent(&slot.m_writeOverlapped.hEvent);
  CloseEvent(&slot.m_readOverlapped.hEvent);
  slot.CloseDeviceHandle();
  return 0;
}

HANDLE CreateManualEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

void InitSerialPorts() { EnsurePortTableLock(); }

PORT_HANDLE OpenPort(int portNumber, PortReceiver receiver, HWND notifyWindow, uintptr_t userData, DWORD baudRate,
                     int parity, BYTE dataBits, BYTE stopBits, int flowControl) {
  CSerial *slot = nullptr;
  HANDLE port = 0;
  {
    PortTableGuard guard;
    for (CSerial &candidate : PortTable) {
      if (candidate.PortHandle() == 0) {
        slot = &candidate;
        break;
      }
    }
    if (!slot) return -1;
    ReleaseSlotLeftovers(*slot);

    char deviceName[32];
    PortDeviceName(portNumber, deviceName, sizeof deviceName);
    slot->m_receiver = receiver;
    slot->m_notifyWindow = notifyWindow;
    slot->m_userData = userData;
    if (slot->Open(deviceName, true) != 0) {
      // Open keeps the device open when only its set-up failed; nobody would ever close it.
      slot->CloseDeviceHandle();
      return 0;
    }
    port = slot->PortHandle();

    slot->m_writeOverlapped = OVERLAPPED{};
    slot->m_readOverlapped = OVERLAPPED{};
    slot->m_writeOverlapped.hEvent = CreateManualEvent();
    slot->m_readOverlapped.hEvent = CreateManualEvent();
    if (!slot->m_writeOverlapped.hEvent || !slot->m_readOverlapped.hEvent) return AbandonOpen(*slot, port);
  }

  if (slot->Configure(baudRate, dataBits, parity, stopBits) != 0 || slot->SetFlowControl(flowControl) != 0 ||
      slot->SetEventMask(kLineEventMask) != 0 || slot->SetReadTimeoutMode(0) != 0)
    return AbandonOpen(*slot, port);

  slot->m_hStopEvent = CreateManualEvent();
  if (!slot->m_hStopEvent) return AbandonOpen(*slot, port);
  slot->m_hDoneEvent = CreateManualEvent();
  if (!slot->m_hDoneEvent) return AbandonOpen(*slot, port);
  slot->SetStopRequested(0);

  {
    // Under the lock, so a thread that ends at once cannot free the slot for another OpenPort
    // before its handle is stored here.
    PortTableGuard guard;
    slot->m_hThread = CreateThread(nullptr, 0, ReceiveThread, slot, 0, &slot->m_threadId);
    if (!slot->m_hThread) return AbandonOpen(*slot, port);
  }
  // The handle we opened, even if the device has already vanished and the thread closed it:
  // the slot may by then belong to another caller.
  return reinterpret_cast<PORT_HANDLE>(port);
}

int WritePort(PORT_HANDLE portHandle, const void *data, int length) {
  if (portHandle == 0 || portHandle == kFreedMemoryHandle) return -1;
  CSerial *slot = FindPortSlot(reinterpret_cast<HANDLE>(portHandle));
  if (!slot) return -1;
  if (length < 0 || (!data && length > 0)) return -static_cast<int>(ERROR_INVALID_PARAMETER);
  DWORD written = 0;
  LONG result = slot->Write(data, static_cast<DWORD>(length), &written, PORT_WRITE_TIMEOUT_MS);
  if (result > 0) return -result;
  return result;
}

int ClosePort(PORT_HANDLE portHandle) {
  if (portHandle == 0) return -1;
  PortTableGuard guard;
  CSerial *slot = FindPortSlot(reinterpret_cast<HANDLE>(portHandle));
  if (!slot) return -1;
  slot->Close();
  return slot->m_lastError;
}
