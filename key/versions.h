// Version words (engineering flag, major, minor) and application type names.
#pragma once
#include <cstdint>

// The image's application type (offset 8) and version word (offset 6), little-endian.
// 0, or -31 when the image or an output is missing.
int GetImageTypeAndVersion(const uint8_t *image, uint32_t *appType, uint32_t *version);
// Splits the low 16 bits of a version word; 0, or -31 when an output is missing.
int SplitVersion(uint32_t version, int *major, int *minor, int *eng);
// Display name of an application type code; never null.
const char *AppTypeName(int32_t appType);
