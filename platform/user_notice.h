// The few message boxes the program raises for its user. The window program shows them; a
// program that has no one to click them (the console, run by a script, a scheduler or a
// service) installs a handler that reports them its own way and answers as the box's default
// button would, so a run never waits for a click nobody gives.
#pragma once
#include "win32/types.h"
#include "win32/window.h"

// Called instead of the box; returns the answer the caller acts on (IDOK, IDYES ...).
typedef int (*UserNoticeHandler)(const char *caption, const char *text, UINT type);

// nullptr puts the boxes back.
void SetUserNoticeHandler(UserNoticeHandler handler);
// MessageBoxA, or the handler's answer when one is set.
int ShowUserNotice(HWND owner, const char *text, const char *caption, UINT type);
// What the box's default button answers: the first button, or the one MB_DEFBUTTON2/3 names.
int UserNoticeDefaultAnswer(UINT type);
