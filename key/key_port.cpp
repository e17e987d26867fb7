/*
 * Ties a serial port to a key connection. KeyPortOpen registers KeyPortDispatch with the record as
 * user data, the receive thread forwards blocks to the receiver only while the handle is valid,
 * and KeyPortClose clears the handle before closing the port.
 */
#include "key/key_port.h"

#include <atomic>
#include <cstdlib>

namespace {

bool IsValidHandle(PORT_HANDLE handle) { return handle != 0 && handle != -1; }

}  // namespace

PORT_HANDLE KeyPortHandle(const KeyPort *keyPort) {
  if (!keyPort) return 0;
  // The acquire load pairs with the release store in KeyPortOpen, so a thread that sees the handle
  // also sees the filled record.
  return std::atomic_ref<PORT_HANDLE>(const_cast<KeyPort *>(keyPort)->portHandle).load(std::memory_order_acquire);
}

KeyPort *KeyPortOpen(int portNumber, KeyReceiverFn receiver, KeyConnection *context) {
  KeyPort *keyPort = static_cast<KeyPort *>(calloc(1, sizeof(KeyPort)));
  if (!keyPort) return nullptr;
  keyPort->portNumber = portNumber;
  keyPort->receiver = receiver;
  keyPort->context = context;
  PORT_HANDLE handle =
      OpenPort(portNumber, KeyPortDispatch, nullptr, reinterpret_cast<uintptr_t>(keyPort), 115200, 0, 8, 0, FLOW_NONE);
  if (!IsValidHandle(handle)) {
    free(keyPort);
    return nullptr;
  }
  // The receive thread may already be running; it sees the handle once this store lands and
  // drops any block that arrives before.
  std::atomic_ref<PORT_HANDLE>(keyPort->portHandle).store(handle, std::memory_order_release);
  return keyPort;
}

void KeyPortClose(KeyPort *keyPort) {
  if (!keyPort) return;
  // Exchanging the handle for 0 first makes KeyPortDispatch drop blocks from then on, and a handle
  // is closed only once.
  PORT_HANDLE handle = std::atomic_ref<PORT_HANDLE>(keyPort->portHandle).exchange(0, std::memory_order_acq_rel);
  if (IsValidHandle(handle)) ClosePort(handle);
  free(keyPort);
}

int KeyPortDispatch(const char *bytes, int length, uintptr_t userData) {
  KeyPort *keyPort = reinterpret_cast<KeyPort *>(userData);
  if (!keyPort || !IsValidHandle(KeyPortHandle(keyPort)) || !keyPort->receiver) return 1;
  keyPort->receiver(bytes, length, keyPort->context);
  return 1;
}
