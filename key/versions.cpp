#include "key/versions.h"

#include <cstdio>

#include "key/key_protocol.h"

int GetImageTypeAndVersion(const uint8_t *image, uint32_t *appType, uint32_t *version) {
  if (!image || !appType || !version) return KEY_ERR_NO_OUTPUT;
  *version = uint32_t{image[6]} | (uint32_t{image[7]} << 8);
  *appType = uint32_t{image[8]} | (uint32_t{image[9]} << 8);
  return 0;
}

int FormatVersionNumber(uint32_t version, char *text, size_t size) {
  if (text == nullptr || size == 0) return KEY_ERR_NO_OUTPUT;
  int major = 0, minor = 0, eng = 0;
  SplitVersion(version, &major, &minor, &eng);
  snprintf(text, size, "%d.%d%s", major, minor, eng ? "eng" : "");
  return 0;
}

int SplitVersion(uint32_t version, int *major, int *minor, int *eng) {
  if (!major || !minor || !eng) return KEY_ERR_NO_OUTPUT;
  *eng = static_cast<int>((version >> 15) & 0x1);
  *major = static_cast<int>((version >> 12) & 0x7);
  *minor = static_cast<int>(version & 0xFFF);
  return 0;
}

const char *AppTypeName(int32_t appType) {
  switch (appType) {
    case 0: return "Unknown application";
    case 1: return "Bootloader";
    case 2: return "Monitor tool";
    case 3: return "Engineering transmitter tool";
    case 4: return "Factory Test golden unit";
    case 5: return "Factory Test DUT firmware";
    case 16: return "Bootloader upgrade util";
    case 128: return "Legacy TDM Code";
    case 129: return "RUV Ivure Raravazo";
    default: return "Unknown application code";
  }
}
