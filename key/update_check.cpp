/*
 * Decides from the application type and version word a key reports after its update whether it
 * took the image, and writes a translatable reason into the caller's buffer when it did not.
 */
#include "key/update_check.h"
#include "language/catalogue.h"

#include <cstdio>

#include "key/key_protocol.h"
#include "key/versions.h"

int KeyCheckUpdated(int32_t appType, int32_t appVersion, uint32_t imageType, uint32_t imageVersion, char *reason,
                    size_t reasonSize) {
  if (reason == nullptr || reasonSize == 0) return KEY_ERR_NO_OUTPUT;
  reason[0] = '\0';
  if (appType == KEY_APP_TYPE_BOOTLOADER) {
    snprintf(reason, reasonSize, N_("Key is still in its bootloader after the update"));
    return KEY_ERR_NOT_UPDATED;
  }
  // A version word is 16 bits; only those are shown, so only those are compared.
  uint32_t running = static_cast<uint32_t>(appVersion) & 0xFFFF;
  // Only a key of the image's own type is held to the version. Running 0x1046 against image 0x1047
  // reports 1.70 against 1.71, while any other non-bootloader type returns 0.
  if (static_cast<uint32_t>(appType) == imageType && running != (imageVersion & 0xFFFF)) {
    char now[16], wanted[16];
    FormatVersionNumber(running, now, sizeof now);
    FormatVersionNumber(imageVersion, wanted, sizeof wanted);
    snprintf(reason, reasonSize, N_("Key runs version %s after the update, not %s"), now, wanted);
    return KEY_ERR_NOT_UPDATED;
  }
  return 0;
}
