// Private to framework/gui: what the shared framework asks of the backend that shows its windows
// (Qt on Linux: qt/; the system's own windows on Windows: windows/).
#pragma once
#include <cstddef>

#include "win32/resources.h"
#include "win32/window.h"

class CDialog;

namespace afx {

void SetProgramArguments(int argc, char **argv);
// Stops answering message boxes from other threads (they get IDOK at once).
void BeginShutdown();
void EndGui();
// True when the program could not open a display (then it ends with 1).
bool NoDisplay();
// The program's language changed (AfxSetInterfaceLanguage): the backend's own texts follow it.
void InterfaceLanguageChanged();
// See AfxLanguageFontFace.
const char *LanguageFontFace(const char *face);

// A window of the framework's classes is being created (WM_CREATE).
void WindowCreated(HWND window, const CREATESTRUCTA *create);
// A CWnd took over an existing window: from now on its messages reach AfxWndProc.
BOOL RouteToFramework(HWND window);
// The default procedure of a window whose CWnd did not handle a message.
LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window is going (WM_NCDESTROY), after its CWnd was detached.
void WindowGone(HWND window);

// Creates the dialog from its template with `owner` disabled, sends WM_INITDIALOG, shows it and
// runs it until EndDialog; destroys it. The dialog's result, or -1 when it could not be made.
INT_PTR RunModal(CDialog &dialog, const DialogTemplate &dialogTemplate, HWND owner);
// Ends the modal loops whose dialog ended.
void WakeLoops();
// How many messages the framework's window procedure is handling on this thread now.
size_t HandlerDepth();

}  // namespace afx
