// Version words (engineering flag, major, minor) and application type names.
#pragma once
#include <cstddef>
#include <cstdint>

// The image's application type (offset 8) and version word (offset 6), little-endian.
// 0, or -31 when the image or an output is missing.
int GetImageTypeAndVersion(const uint8_t *image, uint32_t *appType, uint32_t *version);
// Splits the low 16 bits of a version word; 0, or -31 when an output is missing.
int SplitVersion(uint32_t version, int *major, int *minor, int *eng);
// "1.46", or "1.46eng" for an engineering build. 0, or -31 when text is null or size is 0.
int FormatVersionNumber(uint32_t version, char *text, size_t size);
// Display name of an application type code; never null.
const char *AppTypeName(int32_t appType);
// Whether an image of this application type may be written to a key.
bool AppTypeMayBeWritten(int32_t appType);
// The codes of those types, in ascending order, as many as fit capacity (codes may be null);
// returns how many there are.
int AppTypesMayBeWritten(int32_t *codes, int capacity);
