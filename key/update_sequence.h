// The whole firmware update of one key: bootloader, flash write, reboot, confirmation.
#pragma once
#include <cstdint>

struct KeyConnection;

// Writes `length` bytes of `image` to the key. 0 after "Update complete"; otherwise -1 or the
// negative result of a failed build or write, each reported as event 300 first (except a
// missing connection).
int KeyUpdateFirmware(KeyConnection *connection, const uint8_t *image, uint32_t length);
