/*
 * Runs a 32-bit shift register whose steps feed the parity of bits 0, 1, 2, 4, 6 and 31 into bit
 * 31, building outputs from each new low bit.
 */
#include "key/challenge_generator.h"

#include "key/key_protocol.h"

namespace {

uint32_t Step(uint32_t state) {
  uint32_t feedback = (state ^ (state >> 1) ^ (state >> 2) ^ (state >> 4) ^ (state >> 6) ^ (state >> 31)) & 1u;
  return (state >> 1) | (feedback << 31);
}

}  // namespace

int GeneratorSeed(uint32_t *state, uint32_t value) {
  if (!state) return -1;
  *state = value;
  return 0;
}

uint32_t GeneratorNext(uint32_t *state) {
  if (!state) return 0xFFFFFFFFu;
  uint32_t output = 0;
  for (int i = 0; i < 32; ++i) {
    *state = Step(*state);
    output = (output << 1) | (*state & 1u);
  }
  return output;
}

int GeneratorFill(uint8_t *block, int length, uint32_t *state) {
  if (!block || !state || length <= 0) return KEY_ERR_BAD_ARGUMENT;
  uint32_t word = GeneratorNext(state);
  for (int i = 0; i < length; ++i) {
    block[i] = static_cast<uint8_t>(word);
    word >>= 1;
    // Bytes from one word overlap in seven bits, since the word shifts once per byte.
    if ((i + 1) % 5 == 0) word = GeneratorNext(state);
  }
  return 0;
}
