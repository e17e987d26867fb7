/*
 * Builds the key's command lines in caller buffers. StartLine zero-fills the buffer and writes the
 * letter, PutDigits appends upper-case hex digits, an optional terminator and a NUL, and each
 * builder returns the count of bytes to send.
 */
#include "key/key_commands.h"

#include <cstring>

#include "key/key_protocol.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

int PutDigits(char *buffer, int capacity, int *position, uint32_t value, int digits, char terminator) {
  if (!buffer || !position) return -1;
  int pos = *position;
  // There must be room for every digit plus the NUL; for example, a byte at position 1 with
  // capacity 5 needs 3 and finds 4.
  if (pos < 0 || capacity - pos < digits + 1) return -1;
  for (int i = 0; i < digits; ++i) {
    int shift = 4 * (digits - 1 - i);
    buffer[pos++] = kHexDigits[(value >> shift) & 0xF];
  }
  *position = pos;
  // A terminator of 0, or one with its high bit set, is not written, so only the NUL follows the
  // digits.
  if (static_cast<signed char>(terminator) <= 0) {
    buffer[pos] = '\0';
    return 0;
  }
  // The terminator and its NUL need two bytes; without them the digits stay written,
  // NUL-terminated, and -1 is returned.
  if (capacity - pos >= 2) {
    buffer[pos++] = terminator;
    buffer[pos] = '\0';
    *position = pos;
    return 0;
  }
  buffer[pos] = '\0';
  return -1;
}

int StartLine(char *buffer, int capacity, int needed, char letter) {
  if (!buffer || capacity < needed) return KEY_ERR_BUFFER;
  // Zero-filling gives KeyBuildCommand the NUL after its CR, since it writes none itself.
  memset(buffer, 0, static_cast<size_t>(capacity));
  buffer[0] = letter;
  return 1;
}

}  // namespace

int HexPutByte(char *buffer, int capacity, int *position, uint32_t value, char terminator) {
  return PutDigits(buffer, capacity, position, value & 0xFF, 2, terminator);
}

int HexPutWord(char *buffer, int capacity, int *position, uint32_t value, char terminator) {
  return PutDigits(buffer, capacity, position, value & 0xFFFF, 4, terminator);
}

int KeyBuildCommand(char *buffer, int capacity, char letter) {
  int position = StartLine(buffer, capacity, 3, letter);
  if (position < 0) return position;
  buffer[position++] = '\r';
  return position;
}

int KeyBuildByteCommand(char *buffer, int capacity, char letter, uint8_t argument) {
  int position = StartLine(buffer, capacity, 5, letter);
  if (position < 0) return position;
  if (HexPutByte(buffer, capacity, &position, argument, '\r') != 0) return -1;
  return position;
}

int KeyBuildWordCommand(char *buffer, int capacity, char letter, uint16_t argument) {
  int position = StartLine(buffer, capacity, 5, letter);
  if (position < 0) return position;
  if (HexPutWord(buffer, capacity, &position, argument, '\r') != 0) return -1;
  return position;
}

int KeyFormatImageData(char *buffer, int capacity, const uint8_t *image, uint32_t length) {
  if (!buffer || !image) return -1;
  int position = 0;
  for (uint32_t i = 0; i < length; ++i) {
    // Terminator 0 adds no separator, so each byte costs two digits; with capacity 5 only two
    // bytes fit and 4 is returned.
    if (HexPutByte(buffer, capacity, &position, image[i], 0) != 0) break;
  }
  return position;
}
