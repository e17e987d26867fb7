// The firmware image built into the program: read-only bytes followed by their length word.
#pragma once
#include <cstdint>

extern "C" const uint8_t FirmwareImage[];

// The stored image and its stored length in bytes.
const uint8_t *FirmwareImageData();
uint32_t FirmwareImageLength();
// True when the image built in is the generated test image, which only the simulated key takes.
bool FirmwareImageIsTestImage();
