// The key's side of the challenge exchange: the response it expects to a challenge block.
// Worked out here from the key's own description, independently of the program's code.
#pragma once
#include <array>
#include <cstdint>

namespace keysim {

using ChallengeBlock = std::array<uint8_t, 64>;

// The 64 response bytes a correct ']' line carries for this challenge.
ChallengeBlock ExpectedResponse(const ChallengeBlock &challenge);

}  // namespace keysim
