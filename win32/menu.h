// Menus of our Win32 stand-in, kept as data: the GUI layer presents them with Qt.
#pragma once
#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include "win32/types.h"
#include "win32/window.h"

#define ERROR_INVALID_MENU_HANDLE 1401u

// Item flags (GetMenuState answers with them)
#define MF_STRING 0x0u
#define MF_ENABLED 0x0u
#define MF_GRAYED 0x1u
#define MF_DISABLED 0x2u
#define MF_SEPARATOR 0x800u
// How an item is named
#define MF_BYCOMMAND 0x0u
#define MF_BYPOSITION 0x400u

// System commands (WM_SYSCOMMAND)
#define SC_SIZE 0xF000u
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_CLOSE 0xF060u
#define SC_KEYMENU 0xF100u
#define SC_RESTORE 0xF120u

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
// MF_SEPARATOR ignores id and text; any other item needs a text.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
int GetMenuItemCount(HMENU menu);              // -1 for a bad handle
UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a separator or a bad position
// Copies at most max - 1 characters and a NUL; returns the characters copied (the text's length
// when buffer is null), 0 when the item is not found.
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int max, UINT flag);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // 0xFFFFFFFF when not found
// Returns the item's previous MF_GRAYED/MF_DISABLED bits, -1 when the item is not found.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);

// The window's own copy of the standard system menu, its grayed items brought up to date with the
// window's styles and minimised state on every call; items appended to it stay. revert=TRUE drops
// the copy and returns null.
HMENU GetSystemMenu(HWND window, BOOL revert);
#endif  // _WIN32
