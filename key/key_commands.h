// The wire form of the key's commands: one letter, an upper-case hexadecimal argument, CR.
#pragma once
#include <cstdint>

// Command lines are built in a buffer of this size on the caller's stack.
#define KEY_COMMAND_BUFFER_SIZE 300

// Append two (HexPutByte) or four (HexPutWord) upper-case digits at *position, then the
// terminator when it is above 0 as a signed char, then a NUL that is not counted. 0, or -1
// without room (digits that fit stay written).
int HexPutByte(char *buffer, int capacity, int *position, uint32_t value, char terminator);
int HexPutWord(char *buffer, int capacity, int *position, uint32_t value, char terminator);

// Each builder zero-fills the whole buffer and returns the number of bytes to send (the NUL
// after the line excluded), -452 when the buffer is missing or too small, or -1 when the
// digits run out of room.
// 'v', 'V', 'b', 'B', '[': the letter and CR.
int KeyBuildCommand(char *buffer, int capacity, char letter);
// 'M': the letter, two digits of an 8-bit argument, CR.
int KeyBuildByteCommand(char *buffer, int capacity, char letter, uint8_t argument);
// 'Q': the letter, four digits of a 16-bit argument, CR.
int KeyBuildWordCommand(char *buffer, int capacity, char letter, uint16_t argument);

// The image bytes as two upper-case digits each, NUL-terminated: the body of the 'p' command.
// Returns the number of digits written; stops early (with fewer digits) when capacity runs out.
int KeyFormatImageData(char *buffer, int capacity, const uint8_t *image, uint32_t length);
