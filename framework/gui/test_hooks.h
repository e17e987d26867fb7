// Hooks for tests that drive the program's windows: see and answer the message boxes on screen,
// and act once a modal dialog is shown.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "win32/types.h"

struct FrameworkMessageBoxRecord {
  std::string text;
  std::string caption;
  UINT type;
  HWND owner;
  DWORD threadId;  // the thread that asked for the box
  int modality;    // what the box on screen blocks: 0 no window, 1 its owner, 2 every window
};

// Called on the GUI thread once a message box is on screen, whichever thread asked for it; the
// box stays until it is answered (FrameworkAnswerMessageBox, now or later). While a hook is set,
// the boxes shown are also recorded.
void FrameworkSetMessageBoxShownHook(std::function<void(const FrameworkMessageBoxRecord &)> hook);
std::vector<FrameworkMessageBoxRecord> FrameworkTakeMessageBoxRecords();
// The message boxes on screen now, oldest first.
std::vector<FrameworkMessageBoxRecord> FrameworkOpenMessageBoxes();
// The button texts of the open box with this caption, as drawn; empty when there is none.
std::vector<std::string> FrameworkMessageBoxButtons(const std::string &caption);
// Presses the button that gives `answer` (IDOK, IDCANCEL ...) on the open box with this caption;
// false when there is no such box or button.
bool FrameworkAnswerMessageBox(const std::string &caption, int answer);
// Called on the GUI thread each time a modal dialog has been shown, with its window.
void FrameworkSetDialogShownHook(std::function<void(HWND dialog)> hook);
// Runs the GUI thread's queue and Qt's events until `done` answers true or the time is up.
bool FrameworkPumpUntil(const std::function<bool()> &done, int timeoutMs);
// The widget-independent face of a control as the user sees it (for tests and screenshots).
struct FrameworkControlLook {
  std::string text;
  bool visible;
  bool enabled;
  bool focused;
  unsigned background;  // COLORREF
  unsigned foreground;  // COLORREF
  std::string fontFamily;
  int fontPixelSize;
  bool fontBold;
  bool fontUnderline;
  int x, y, width, height;
};
bool FrameworkLookOf(HWND window, FrameworkControlLook *look);
// For an edit: how many pixels of its width show text before it scrolls, and how wide a text is
// in its font; -1 when the window is no edit.
int FrameworkEditTextRoom(HWND window);
int FrameworkEditTextWidth(HWND window, const char *text);
// For a static: the text it shows now (cut with "..." when SS_ENDELLIPSIS asks for it), how many
// pixels of its width hold text, and how wide a text is in its font; "" and -1 when the window
// is no text static.
std::string FrameworkStaticShownText(HWND window);
int FrameworkStaticTextRoom(HWND window);
int FrameworkStaticTextWidth(HWND window, const char *text);
// For a push button: how many pixels of its width hold its label, and how wide a label is in its
// font (its mnemonic mark not drawn); -1 when the window is no push button.
int FrameworkButtonTextRoom(HWND window);
int FrameworkButtonTextWidth(HWND window, const char *text);
// What screen readers are told of a control beyond its name; "" when nothing.
std::string FrameworkAccessibleDescription(HWND window);
// Saves a picture of the window as PNG; FALSE when it cannot.
bool FrameworkGrabWindow(HWND window, const char *path);
// Sends a key to the focused widget as a user's key press would arrive.
void FrameworkPressKey(int qtKey, int qtModifiers, const char *text);
// Clicks a control (a button, a notifying static) as the mouse would.
void FrameworkClick(HWND window);
// Clicks the middle of a control as the window system delivers a click, so a window that a
// modal one blocks does not get it.
void FrameworkUserClick(HWND window);
// Right-clicks the dialog's background at a point of its client area.
void FrameworkRightClick(HWND dialog, int x, int y);
// Chooses the item with this id in the popup menu that is open now (the system menu).
bool FrameworkChooseOpenMenuItem(UINT id);
// The texts and ids of the popup menu that is open now.
std::vector<std::pair<UINT, std::string>> FrameworkOpenMenuItems();
// Where the open popup menu was placed, in the client coordinates of `window`.
bool FrameworkOpenMenuPlace(HWND window, int *x, int *y);
// How many temporary wrappers (FromHandle of a window, device context or menu no object is
// attached to) are alive now.
size_t FrameworkTemporaryObjectCount();
// Paints the control now, as an exposure would.
void FrameworkPaintNow(HWND window);
// Runs `work` on the GUI thread after `ms` milliseconds (for acting inside a nested loop: an
// open menu, a modal dialog).
void FrameworkAfter(int ms, std::function<void()> work);
