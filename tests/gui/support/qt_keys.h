// The key and modifier values FrameworkPressKey takes (Qt's), for test programs that are built
// without Qt's headers.
#pragma once

namespace keys {
constexpr int kSpace = 0x20;
constexpr int kA = 0x41;
constexpr int kB = 0x42;
constexpr int kC = 0x43;
constexpr int kX = 0x58;
constexpr int kEscape = 0x01000000;
constexpr int kTab = 0x01000001;
constexpr int kBacktab = 0x01000002;
constexpr int kReturn = 0x01000004;
constexpr int kEnd = 0x01000011;
constexpr int kDown = 0x01000015;
constexpr int kF4 = 0x01000033;
constexpr int kF10 = 0x01000039;
constexpr int kMenu = 0x01000055;

constexpr int kNoModifier = 0;
constexpr int kShift = 0x02000000;
constexpr int kControl = 0x04000000;
constexpr int kAlt = 0x08000000;
}  // namespace keys
