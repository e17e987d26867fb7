// Keyboard state of our Win32 stand-in, as the GUI layer reports it (input_host.h).
#pragma once
#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include "win32/types.h"

typedef int16_t SHORT;

// Virtual keys; letters and digits are their ASCII capitals ('A', '0').
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_APPS 0x5D
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F10 0x79

// Negative (high bit set) while the key is down; 0 for an unknown key.
SHORT GetKeyState(int virtualKey);
#endif  // _WIN32
