// For the GUI layer: it reports key presses and releases; GetKeyState answers from them.
#pragma once
#include "win32/input.h"

// Keys outside 0..255 are ignored.
void Win32SetKeyState(int virtualKey, bool down);
// All keys up, as after the application lost the keyboard.
void Win32ResetKeyState();
