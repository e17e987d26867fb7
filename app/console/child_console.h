// One child console working on one key for a parent that handles several: the child runs this
// program with --json and a chosen key; two threads read its standard output and standard error
// and post each line to the parent's window, then its exit code.
#pragma once
#include <string>
#include <vector>

#include "win32/types.h"
#include "win32/window.h"

// wParam: the child's index; lParam: the line, malloc'd text the receiver frees.
#define WM_CHILD_JSON_LINE (WM_APP + 20)  // a line of standard output (a JSON object)
#define WM_CHILD_TEXT_LINE (WM_APP + 21)  // a line of standard error (a message for people)
// The last message of a child: wParam its index, lParam its exit code.
#define WM_CHILD_ENDED (WM_APP + 22)

struct ChildConsole;

// Starts program with these arguments, in a process group of its own, so a stop reaches it
// only through ChildConsoleStop. 0 with *child set; -1 for a null or empty argument; -2 when the
// pipes or the process could not be made (GetLastError says why).
int ChildConsoleStart(const char *program, const std::vector<std::string> &arguments, HWND window, int index,
                      ChildConsole **child);
// Asks the child to stop as Ctrl+Break would. 0, or -1 when it could not be reached.
int ChildConsoleStop(ChildConsole *child);
// After WM_CHILD_ENDED: waits for the reader threads and frees everything. Null is fine.
void ChildConsoleRelease(ChildConsole *child);
