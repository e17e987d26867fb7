/*
 * Parses hexadecimal text into a 32-bit value, four bits per digit.
 */
#include "key/hex_parse.h"

int HexParse(const char *text, uint32_t *value) {
  if (!text || !value) return -1;
  *value = 0;
  // A byte at 0x80 or above ends the text with success; digits past the eighth shift the oldest
  // ones out.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p && *p < 0x80; ++p) {
    *value <<= 4;
    if (*p >= '0' && *p <= '9') {
      *value += *p - '0';
    } else if (*p >= 'A' && *p <= 'F') {
      *value += *p - 'A' + 10;
    } else if (*p >= 'a' && *p <= 'f') {
      *value += *p - 'a' + 10;
    } else {
      return -1;
    }
  }
  return 0;
}
