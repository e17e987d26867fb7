/*
 * Answers the key's challenge before an update. The challenge word is permuted nibble by nibble,
 * inverted and masked, and its eight nibbles are then hidden at fixed positions in a 64-byte block
 * drawn from the shift-register generator. That block goes out as a ']' line of hex digits.
 * KeyPrepareForUpdate fixes the order: a version query, then a challenge request only if
 * KeyNeedsChallenge agrees, then seeding and advancing the generator, then the response, and only
 * then idle.
 */
#include "key/challenge_exchange.h"

#include <cstring>

#include "key/challenge_generator.h"
#include "key/key_commands.h"
#include "key/key_connection.h"
#include "key/key_exchange.h"

namespace {

const uint32_t kResponseMask = 0x3C5A96E1u;
const int kResponseNibbles[8] = {20, 31, 81, 35, 63, 50, 47, 100};
// Destination nibble of each challenge-word nibble in the permuted word.
const int kAnswerPermutation[8] = {7, 4, 6, 5, 1, 3, 2, 0};
const int kResponseBytes = 64;
const int kResponseLineMin = 132;
const int kWarmUpOutputs = 50;

// Nibble 0 is the top four bits: for 0x12345678, n = 0 gives 1 and n = 7 gives 8.
uint32_t WordNibble(uint32_t word, int n) { return (word >> (28 - 4 * n)) & 0xF; }

// Challenge nibble s lands at nibble kAnswerPermutation[s]; e.g. nibble 0 goes to nibble 7, the
// lowest four bits, before all bits are inverted.
uint32_t AnswerWord(uint32_t challengeWord) {
  uint32_t permuted = 0;
  for (int s = 0; s < 8; ++s) permuted |= WordNibble(challengeWord, s) << (28 - 4 * kAnswerPermutation[s]);
  return ~permuted;
}

}  // namespace

int MoveNibble(const uint8_t *source, uint8_t *destination, int sourceNibble, int destinationNibble) {
  if (!source || !destination || sourceNibble < 0 || destinationNibble < 0) {
    return KEY_ERR_BAD_ARGUMENT;
  }
  // Example: sourceNibble 3 reads the low half of source[1], and destinationNibble 4 writes the
  // high half of destination[2].
  uint8_t byte = source[sourceNibble / 2];
  uint8_t nibble = (sourceNibble % 2 == 0) ? (byte >> 4) : (byte & 0xF);
  uint8_t &target = destination[destinationNibble / 2];
  if (destinationNibble % 2 == 0) {
    target = static_cast<uint8_t>((target & 0x0F) | (nibble << 4));
  } else {
    target = static_cast<uint8_t>((target & 0xF0) | nibble);
  }
  return 0;
}

int KeyBuildChallengeResponse(char *buffer, int capacity, uint32_t challengeWord, uint32_t *generatorState) {
  if (!buffer || capacity < kResponseLineMin) return KEY_ERR_BUFFER;
  // Zeroing first leaves a NUL after the final CR.
  memset(buffer, 0, static_cast<size_t>(capacity));
  buffer[0] = ']';
  uint8_t block[kResponseBytes] = {};
  // A generator error is passed on unchanged.
  int filled = GeneratorFill(block, kResponseBytes, generatorState);
  if (filled != 0) return filled;
  uint32_t masked = AnswerWord(challengeWord) ^ kResponseMask;
  const uint8_t maskedBytes[4] = {static_cast<uint8_t>(masked >> 24), static_cast<uint8_t>(masked >> 16),
                                  static_cast<uint8_t>(masked >> 8), static_cast<uint8_t>(masked)};
  // Only the eight target nibbles are overwritten; the rest of the block stays generated.
  for (int n = 0; n < 8; ++n) MoveNibble(maskedBytes, block, n, kResponseNibbles[n]);
  int position = 1;
  for (uint8_t byte : block) {
    if (HexPutByte(buffer, capacity, &position, byte, 0) != 0) return -1;
  }
  // Two free bytes are needed: one for the CR and one for the zero that follows it.
  if (capacity - position < 2) return -1;
  buffer[position++] = '\r';
  return position;
}

int KeySendChallengeResponse(KeyConnection *connection) {
  if (!connection) return KEY_ERR_NO_CONNECTION;
  char line[KEY_COMMAND_BUFFER_SIZE];
  int length =
      KeyBuildChallengeResponse(line, sizeof(line), KeyFieldGet(connection->challengeWord), connection->generatorState);
  // A zero length becomes -1, because 0 from this function means the key accepted.
  if (length <= 0) return length == 0 ? -1 : length;
  KeySend(connection->port, line, length);
  return KeyWaitReply(connection, ']', KEY_TIMEOUT_CHALLENGE);
}

int KeyPrepareForUpdate(KeyConnection *connection, uint32_t options) {
  if (!connection) return -1;
  if (!connection->port) {
    KeyReport(connection, KEY_EVT_ERROR, "Failed due to internal error");
    return -1;
  }
  connection->options = options;
  // Values left from an earlier exchange are cleared, so they are not read as this key's.
  KeyClearVersionFields(connection, true);
  if (KeyQueryVersion(connection) == 0 && KeyNeedsChallenge(connection) && KeyRequestChallenge(connection) == 0) {
    GeneratorSeed(connection->generatorState, KeyFieldGet(connection->challengeSeed));
    // Both sides must skip the same count of outputs, 50 plus the word's low byte; e.g. a word
    // ending in 0x1F skips 81.
    int discard = kWarmUpOutputs + static_cast<int>(KeyFieldGet(connection->challengeWord) & 0xFF);
    for (int i = 0; i < discard; ++i) GeneratorNext(connection->generatorState);
    KeySendChallengeResponse(connection);
  }
  // Idle comes after any challenge exchange; a failure here is reported and ends preparation.
  if (options & KEY_OPT_SET_IDLE) {
    if (KeySetIdle(connection) != 0) {
      KeyReport(connection, KEY_EVT_ERROR, "Failed setting radio to idle");
      return -1;
    }
  }
  return 0;
}
