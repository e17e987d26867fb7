// Internal to win32/: what the window layer tells the menus.
#pragma once
#include "win32/types.h"

namespace win32impl {
// Drops the window's system menu copy; called as the window is destroyed.
void ForgetSystemMenu(HWND window);
}  // namespace win32impl
