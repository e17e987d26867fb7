#include "key/challenge_parser.h"

#include <cstring>

#include "key/hex_parse.h"

namespace {

const int kChallengeBytes = 64;
// Challenge nibbles that make up nibbles 0 to 7 of the challenge word.
const int kWordNibbles[8] = {120, 71, 34, 91, 64, 45, 66, 53};

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Removes the blanks at `position`, moving the rest of the text left.
void RemoveBlanksAt(char *text, size_t position) {
  size_t end = position;
  while (text[end] == ' ') ++end;
  if (end != position) memmove(text + position, text + end, strlen(text + end) + 1);
}

unsigned Nibble(const uint8_t *block, int n) {
  uint8_t byte = block[n / 2];
  return (n % 2 == 0) ? (byte >> 4) : (byte & 0xF);
}

}  // namespace

int ParseChallenge(const char *line, uint32_t *challengeWord, uint32_t *challengeSeed) {
  if (!line || !challengeWord || !challengeSeed) return -1;
  // Reply lines are at most 298 characters; anything longer is cut, never overrun.
  char text[300];
  strncpy(text, line, sizeof(text) - 1);
  text[sizeof(text) - 1] = '\0';
  if (text[0] == '[') RemoveBlanksAt(text, 1);
  if (text[0] != '[' || !IsHexDigit(text[1])) return -1;

  uint8_t block[kChallengeBytes] = {};
  size_t j = 1;
  for (int i = 0; i < kChallengeBytes; ++i) {
    if (j > strlen(text) - 1) break;
    RemoveBlanksAt(text, j);
    char pair[3] = {};
    for (int k = 0; k < 2 && text[j + k] != '\0' && text[j + k] != ' '; ++k) pair[k] = text[j + k];
    uint32_t value = 0;
    HexParse(pair, &value);
    block[i] = static_cast<uint8_t>(value);
    j += 2;
  }

  uint32_t word = 0;
  for (int n : kWordNibbles) word = (word << 4) | Nibble(block, n);
  uint32_t seed = 0;
  for (int w = 0; w < kChallengeBytes / 4; ++w) {
    const uint8_t *b = block + 4 * w;
    seed += (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  }
  *challengeWord = word;
  *challengeSeed = seed;
  return 0;
}
