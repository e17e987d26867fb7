// Hooks for tests that look at the pictures the windows show, pixel by pixel.
#pragma once
#include <cstdint>
#include <vector>

#include "win32/types.h"

struct FrameworkPicture {
  int width, height;             // in the window's units
  int pixelWidth, pixelHeight;   // in the screen's pixels
  double ratio;                  // screen pixels to a unit
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top
};
// The picture a picture static shows now; FALSE when it shows none.
bool FrameworkPictureOf(HWND window, FrameworkPicture *picture);
// The pixel sizes the window's icon has its own drawing for, smallest first.
std::vector<int> FrameworkIconPixelSizes(HWND window);
