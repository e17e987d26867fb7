// Whether a key that answers after its update runs the image it was given.
#pragma once
#include <cstddef>
#include <cstdint>

// 0 when the key runs the image, and also when it runs an application type other than the
// image's and its bootloader's: a sniffer build reports another type on purpose. When the key
// still runs its bootloader, or the image's type at another version, KEY_ERR_NOT_UPDATED with the
// reason in plain words in `reason` (cut to `reasonSize`); KEY_ERR_NO_OUTPUT without a buffer.
int KeyCheckUpdated(int32_t appType, int32_t appVersion, uint32_t imageType, uint32_t imageVersion, char *reason,
                    size_t reasonSize);
