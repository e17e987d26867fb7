#include "key/firmware_image.h"

#include <cstring>

extern "C" const uint8_t FirmwareImageEnd[];

const uint8_t *FirmwareImageData() { return FirmwareImage; }

bool FirmwareImageIsTestImage() { return KEY_FIRMWARE_TEST_IMAGE != 0; }

uint32_t FirmwareImageLength() {
  // The length word follows the image bytes and is stored little-endian.
  const uint8_t *word = FirmwareImageEnd;
  return uint32_t{word[0]} | (uint32_t{word[1]} << 8) | (uint32_t{word[2]} << 16) | (uint32_t{word[3]} << 24);
}
