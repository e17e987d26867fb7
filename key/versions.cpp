/*
 * Decodes the version word and application type from an image header and turns version words into
 * text. Which application types may be written to a key is answered from one table.
 */
#include "key/versions.h"
#include "language/catalogue.h"

#include <cstdio>

#include "key/key_protocol.h"

// No length is passed, so the caller must supply at least 10 bytes. Bytes 0x2E 0x10 at offsets 6
// and 7 give version 0x102E.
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

// Example: 0x902E gives eng 1, major 1 and minor 46, which FormatVersionNumber prints as 1.46eng.
int SplitVersion(uint32_t version, int *major, int *minor, int *eng) {
  if (!major || !minor || !eng) return KEY_ERR_NO_OUTPUT;
  *eng = static_cast<int>((version >> 15) & 0x1);
  *major = static_cast<int>((version >> 12) & 0x7);
  *minor = static_cast<int>(version & 0xFFF);
  return 0;
}

namespace {

struct AppTypeEntry {
  int32_t code;
  const char *name;
  bool carried;  // an image of this type may be written to a key
};

// Lookups scan this table in order, so a code listed twice answers by its first entry.
const AppTypeEntry kAppTypes[] = {
    {KEY_APP_TYPE_UNKNOWN, N_("Unknown application"), false},
    {KEY_APP_TYPE_BOOTLOADER, N_("Bootloader"), false},
    {KEY_APP_TYPE_MONITOR, N_("Monitor tool"), true},
    {KEY_APP_TYPE_ENGINEERING_TX, N_("Engineering transmitter tool"), true},
    {KEY_APP_TYPE_FACTORY_GOLDEN, N_("Factory Test golden unit"), true},
    {KEY_APP_TYPE_FACTORY_DUT, N_("Factory Test DUT firmware"), true},
    {KEY_APP_TYPE_BOOTLOADER_UPGRADE, N_("Bootloader upgrade util"), true},
    {KEY_APP_TYPE_LEGACY_TDM, N_("Legacy TDM Code"), true},
    {KEY_APP_TYPE_RUV, "RUV Ivure Raravazo", true},
};

const AppTypeEntry *FindAppType(int32_t appType) {
  for (const AppTypeEntry &entry : kAppTypes)
    if (entry.code == appType) return &entry;
  return nullptr;
}

}  // namespace

const char *AppTypeName(int32_t appType) {
  const AppTypeEntry *entry = FindAppType(appType);
  return entry != nullptr ? entry->name : N_("Unknown application code");
}

bool AppTypeMayBeWritten(int32_t appType) {
  const AppTypeEntry *entry = FindAppType(appType);
  return entry != nullptr && entry->carried;
}

// Counts every carried entry even past capacity, so a call with null codes gives the size to
// allocate; with the table as shown that is 7.
int AppTypesMayBeWritten(int32_t *codes, int capacity) {
  int count = 0;
  for (const AppTypeEntry &entry : kAppTypes) {
    if (!entry.carried) continue;
    if (codes != nullptr && count < capacity) codes[count] = entry.code;
    ++count;
  }
  return count;
}
