// The key's challenge line.
#pragma once
#include <cstdint>

// Challenge line ("[ " and up to 128 digits) to the challenge word and seed: 0, or -1 when the
// line is not a challenge (outputs unchanged).
int ParseChallenge(const char *line, uint32_t *challengeWord, uint32_t *challengeSeed);
