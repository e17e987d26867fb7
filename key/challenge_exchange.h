// The challenge exchange that newer key firmware requires before an update, and the
// preparation of a key for the update sequence.
#pragma once
#include <cstdint>

struct KeyConnection;

// Copies nibble sourceNibble of `source` to nibble destinationNibble of `destination` (nibble n
// is in byte n / 2, the high one for even n); the other nibble of that byte stays. 0 or -401.
int MoveNibble(const uint8_t *source, uint8_t *destination, int sourceNibble, int destinationNibble);
// The answer word's nibbles hidden in a generated block, as a ']' line (130 bytes) in buffer.
// Returns the line length, -452 for a missing or small buffer, -1 when the digits do not fit,
// -401 without a generator state.
int KeyBuildChallengeResponse(char *buffer, int capacity, uint32_t challengeWord, uint32_t *generatorState);
// Sends the response to the last challenge: 0 accepted, -101 refused, -103 or -2 no answer,
// -50 without a connection.
int KeySendChallengeResponse(KeyConnection *connection);
// Stores the options, answers the key's challenge when it issues one, and sets the radio idle
// when asked. 0, or -1 (no connection, no open port, idle failed).
int KeyPrepareForUpdate(KeyConnection *connection, uint32_t options);
