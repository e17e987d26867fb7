// The 32-bit shift-register generator from which challenge responses are made.
#pragma once
#include <cstdint>

// Sets the state; 0, or -1 without a state.
int GeneratorSeed(uint32_t *state, uint32_t value);
// Advances the state by 32 steps and returns the 32 bits shifted out, first bit in bit 31;
// 0xFFFFFFFF (-1) without a state.
uint32_t GeneratorNext(uint32_t *state);
// Fills `length` bytes, five bytes per output word; 0, or -401 for a missing block or state or
// a length of 0 or less.
int GeneratorFill(uint8_t *block, int length, uint32_t *state);
