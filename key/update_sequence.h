// The whole firmware update of one key: bootloader, flash write, reboot, confirmation.
#pragma once
#include <cstdint>

struct KeyConnection;

// Writes `length` bytes of `image` to the key. 0 after "Update complete"; KEY_ERR_NOT_UPDATED
// when the key answers after its restart but still runs its bootloader or the image's type at
// another version (KeyCheckUpdated); otherwise -1 or the negative result of a failed build or
// write. Each failure is reported as event 300 first (except a missing connection).
int KeyUpdateFirmware(KeyConnection *connection, const uint8_t *image, uint32_t length);
