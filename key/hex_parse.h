// The hexadecimal fields of the key's reply lines.
#pragma once
#include <cstdint>

// Hexadecimal text to a value: 0, or -1 at a bad character (the value then holds the digits
// read so far shifted by one more position) or a missing argument.
int HexParse(const char *text, uint32_t *value);
