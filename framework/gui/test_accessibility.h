// Hooks for tests that read the windows as a screen reader does, through Qt's accessibility.
#pragma once
#include <string>
#include <vector>

#include "win32/types.h"

struct FrameworkAccessible {
  std::string role;  // "dialog", "text" (an edit), "label", "button", "list", "filler" ...
  std::string name;
  std::string text;  // the text a reader reads in it (an edit's contents)
  bool readOnly;
  HWND parent;  // the window of the accessible parent
};
// The window as its accessible interface presents it; FALSE when it has none.
bool FrameworkAccessibleOf(HWND window, FrameworkAccessible *accessible);
// The windows of the dialog's accessible children, in the order a reader walks them.
std::vector<HWND> FrameworkAccessibleChildren(HWND dialog);

struct FrameworkAccessibleEvent {
  HWND window;       // the window whose widget the event is about
  std::string kind;  // "text" (text replaced), "value", "name", or another event's number
  std::string text;  // the inserted text, the new value or the new name
};
// From now on accessibility events are recorded in place of being sent to the desktop (starts the
// GUI; FALSE when it cannot). Qt raises them only while a screen reader is active.
bool FrameworkRecordAccessibleEvents();
std::vector<FrameworkAccessibleEvent> FrameworkTakeAccessibleEvents();
