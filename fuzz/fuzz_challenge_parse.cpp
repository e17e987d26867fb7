// Challenge lines from the key: any text is either refused with the outputs untouched or gives
// the word and seed of the bytes it spells, never reading past its 298 characters.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "key/challenge_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size heap copy, so a read past the terminator is caught.
  std::unique_ptr<char[]> line(new char[size + 1]);
  memcpy(line.get(), data, size);
  line[size] = '\0';
  uint32_t word = 0x12345678, seed = 0x9ABCDEF0;
  int result = ParseChallenge(line.get(), &word, &seed);
  if (result != 0 && result != -1) abort();
  if (result == -1 && (word != 0x12345678 || seed != 0x9ABCDEF0)) abort();
  // A line is a challenge only when its first character after '[' and blanks is a hex digit.
  const char *p = line.get();
  bool challenge = p[0] == '[';
  if (challenge) {
    ++p;
    while (*p == ' ' && p - line.get() < 299) ++p;
    challenge = p - line.get() < 299 && isxdigit(static_cast<unsigned char>(*p));
  }
  if ((result == 0) != challenge) abort();
  // The parser cuts at 299 characters: whatever follows cannot change the result.
  if (size > 299) {
    char cut[300];
    memcpy(cut, line.get(), 299);
    cut[299] = '\0';
    uint32_t word2 = 0x12345678, seed2 = 0x9ABCDEF0;
    if (ParseChallenge(cut, &word2, &seed2) != result || word2 != word || seed2 != seed) abort();
  }
  return 0;
}
