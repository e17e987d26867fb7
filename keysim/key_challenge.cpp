/*
 * Computes the 64-byte response a key expects for a 64-byte challenge. The sum of the challenge's
 * big-endian words seeds a shift register whose output fills the response. Eight nibbles picked
 * from the challenge set how many register words are skipped, then are permuted, inverted, masked
 * and written over eight nibble positions of that output.
 */
#include "keysim/key_challenge.h"

#include <bitset>

namespace keysim {
namespace {

// Nibble i (0 = high nibble of byte 0) of a byte block.
int BlockNibble(const uint8_t *block, int i) { return i % 2 ? block[i / 2] & 0x0F : block[i / 2] >> 4; }

// The other nibble of the byte is kept; value is expected within 0..15.
void SetBlockNibble(uint8_t *block, int i, int value) {
  uint8_t &b = block[i / 2];
  b = i % 2 ? static_cast<uint8_t>((b & 0xF0) | value) : static_cast<uint8_t>((b & 0x0F) | (value << 4));
}

// The key's shift register as an explicit bit vector: bit k of the state is bits[k].
class ShiftRegister {
 public:
  explicit ShiftRegister(uint32_t seed) : m_bits(seed) {}

  // Shifts toward bit 0, feeding bit 31 with the XOR of bits 0, 1, 2, 4, 6 and 31 as they were
  // before the shift, then returns the new bit 0.
  bool step() {
    bool in = m_bits[0] ^ m_bits[1] ^ m_bits[2] ^ m_bits[4] ^ m_bits[6] ^ m_bits[31];
    m_bits >>= 1;
    m_bits[31] = in;
    return m_bits[0];
  }

  uint32_t word() {
    std::bitset<32> out;
    // The first bit stepped out becomes bit 31 of the word, the 32nd becomes bit 0.
    for (int i = 31; i >= 0; --i) out[i] = step();
    return static_cast<uint32_t>(out.to_ulong());
  }

 private:
  std::bitset<32> m_bits;
};

}  // namespace

ChallengeBlock ExpectedResponse(const ChallengeBlock &challenge) {
  static const int kWordSources[8] = {120, 71, 34, 91, 64, 45, 66, 53};
  static const int kAnswerTargets[8] = {20, 31, 81, 35, 63, 50, 47, 100};
  // Where each nibble of the challenge word lands in the permuted word.
  static const int kPermutation[8] = {7, 4, 6, 5, 1, 3, 2, 0};

  int wordNibbles[8];
  for (int k = 0; k < 8; ++k) wordNibbles[k] = BlockNibble(challenge.data(), kWordSources[k]);
  uint32_t seed = 0;
  // Sixteen words, summed with unsigned wraparound modulo 2^32.
  for (size_t i = 0; i < challenge.size(); i += 4) {
    seed += static_cast<uint32_t>(challenge[i]) << 24 | static_cast<uint32_t>(challenge[i + 1]) << 16 |
            static_cast<uint32_t>(challenge[i + 2]) << 8 | challenge[i + 3];
  }

  ShiftRegister reg(seed);
  // Range 50..305: nibbles 0x3 and 0xA discard 50 + 0x3A = 108 words.
  int skip = 50 + (wordNibbles[6] << 4 | wordNibbles[7]);
  for (int i = 0; i < skip; ++i) reg.word();

  ChallengeBlock response{};
  uint32_t word = reg.word();
  for (size_t i = 0; i < response.size(); ++i) {
    // Each word serves five bytes, so the 64 bytes draw 13 words.
    if (i > 0 && i % 5 == 0) word = reg.word();
    response[i] = static_cast<uint8_t>(word >> (i % 5));
  }

  int permuted[8];
  for (int s = 0; s < 8; ++s) permuted[kPermutation[s]] = wordNibbles[s];
  static const int kMaskNibbles[8] = {0x3, 0xC, 0x5, 0xA, 0x9, 0x6, 0xE, 0x1};
  for (int k = 0; k < 8; ++k) {
    int answer = (~permuted[k]) & 0xF;
    SetBlockNibble(response.data(), kAnswerTargets[k], answer ^ kMaskNibbles[k]);
  }
  return response;
}

}  // namespace keysim
