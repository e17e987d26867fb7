// Global memory blocks and the clipboard of our Win32 stand-in. The GUI layer can connect the
// clipboard to the desktop's (clipboard_host.h); without it the clipboard is in-process only.
#pragma once
#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include "win32/types.h"
#include "win32/window.h"

#define ERROR_NOT_LOCKED 158u
#define ERROR_CLIPBOARD_NOT_OPEN 1418u

// Global memory
#define GMEM_FIXED 0x0u
#define GMEM_MOVEABLE 0x2u
#define GMEM_ZEROINIT 0x40u
#define GMEM_DDESHARE 0x2000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
// Blocks always start zeroed; every block, fixed or not, is reached through GlobalLock.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
LPVOID GlobalLock(HGLOBAL memory);
// TRUE while the block is still locked; FALSE with last error 0 once it is unlocked.
BOOL GlobalUnlock(HGLOBAL memory);
// Null on success, the handle on failure (also for a block the clipboard owns).
HGLOBAL GlobalFree(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);

// Clipboard formats
#define CF_TEXT 1u

// Fails with ERROR_ACCESS_DENIED while another thread holds the clipboard open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// These three need the clipboard open by the calling thread.
BOOL EmptyClipboard();
// The clipboard takes over the block: the program must not free or use it afterwards.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The block stays the clipboard's; it is valid until the clipboard is emptied or closed.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
#endif  // _WIN32
