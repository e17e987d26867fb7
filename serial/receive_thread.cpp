#include "serial/receive_thread.h"
#include <cstdlib>
#include <cstring>
#include "serial/port_table.h"

namespace {

// Closes the port after a read error, unless a stopping caller will (it holds PortTableLock
// while it waits for us) or the handle is no longer ours.
void CloseAfterReadError(CSerial *slot, HANDLE port) {
  if (slot->StopRequested() || slot->PortHandle() != port) return;
  PortTableGuard guard;
  if (slot->PortHandle() == port) slot->CloseDeviceHandle();
}

// The read targets this thread's stack buffer, so it must be finished before the thread ends.
void CancelRead(CSerial *slot, HANDLE port) {
  CancelIo(port);
  DWORD ignored = 0;
  GetOverlappedResult(port, &slot->m_readOverlapped, &ignored, TRUE);
}

DWORD EndReceiving(HANDLE doneEvent) {
  SetEvent(doneEvent);
  return 0;
}

}  // namespace

int NextReadSize(HANDLE portHandle) {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(portHandle, &errors, &status)) return 1;
  int queued = static_cast<int>(status.cbInQue);
  if (queued < 1) return 1;
  return queued > RECEIVE_BUFFER_SIZE ? RECEIVE_BUFFER_SIZE : queued;
}

void DeliverReceived(CSerial *slot, const char *data, int length) {
  if (!slot || !data || length <= 0) return;
  if (slot->m_receiver) {
    slot->m_receiver(data, length, slot->m_userData);
    return;
  }
  if (!slot->m_notifyWindow) return;
  SerialRxBlock *block = static_cast<SerialRxBlock *>(std::malloc(sizeof(SerialRxBlock)));
  if (!block) return;
  block->data = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
  if (!block->data) {
    std::free(block);
    return;
  }
  std::memset(block->data, 0, static_cast<size_t>(length) + 1);
  std::memcpy(block->data, data, static_cast<size_t>(length));
  block->length = length;
  block->userData = slot->m_userData;
  // A window that is gone cannot take ownership, so the block stays ours to free.
  if (!PostMessageA(slot->m_notifyWindow, WM_SERIAL_RX, 0, reinterpret_cast<LPARAM>(block))) {
    std::free(block->data);
    std::free(block);
  }
}

DWORD WINAPI ReceiveThread(LPVOID parameter) {
  CSerial *slot = static_cast<CSerial *>(parameter);
  if (!slot || !slot->m_readOverlapped.hEvent) return 0;
  // Our own copies: once the port is closed the slot may be handed to a new port.
  const HANDLE port = slot->PortHandle();
  const HANDLE readEvent = slot->m_readOverlapped.hEvent;
  const HANDLE doneEvent = slot->m_hDoneEvent;
  const HANDLE waitList[2] = {readEvent, slot->m_hStopEvent};

  char buffer[RECEIVE_BUFFER_SIZE];
  DWORD readSize = 1;
  bool outstanding = false;
  for (;;) {
    if (slot->StopRequested()) return EndReceiving(doneEvent);
    if (!outstanding) {
      std::memset(buffer, 0, sizeof buffer);
      DWORD count = 0;
      ResetEvent(readEvent);
      if (ReadFile(port, buffer, readSize, &count, &slot->m_readOverlapped)) {
        if (count > 0) {
          DeliverReceived(slot, buffer, static_cast<int>(count));
          readSize = static_cast<DWORD>(NextReadSize(port));
        }
        continue;
      }
      DWORD error = GetLastError();
      if (error == ERROR_INVALID_HANDLE) {
        slot->m_lastError = ERROR_INVALID_HANDLE;
        return EndReceiving(doneEvent);
      }
      if (error != ERROR_IO_PENDING) {
        slot->m_lastError = static_cast<LONG>(error);
        CloseAfterReadError(slot, port);
        return EndReceiving(doneEvent);
      }
      outstanding = true;
    }

    DWORD wait = WaitForMultipleObjects(2, waitList, FALSE, INFINITE);
    if (wait == WAIT_OBJECT_0) {
      DWORD count = 0;
      if (!GetOverlappedResult(port, &slot->m_readOverlapped, &count, FALSE)) {
        CloseAfterReadError(slot, port);
        return EndReceiving(doneEvent);
      }
      // A completed read of 0 bytes is not delivered; the next read asks for the same size.
      outstanding = false;
      if (count > 0) {
        DeliverReceived(slot, buffer, static_cast<int>(count));
        readSize = static_cast<DWORD>(NextReadSize(port));
      }
    } else if (wait == WAIT_OBJECT_0 + 1) {
      // The stopping caller closes the handle.
      CancelRead(slot, port);
      return EndReceiving(doneEvent);
    } else if (wait == WAIT_FAILED) {
      // Handles are never reused, so a failed wait would fail forever: end instead of spinning.
      CancelRead(slot, port);
      return EndReceiving(doneEvent);
    } else if (wait != WAIT_TIMEOUT) {
      Sleep(500);
    }
  }
}
