// Private to framework/gui: the Qt side of the framework. Only framework/gui/*.cpp include this.
#pragma once
#include <functional>

#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "framework/gui/backend.h"
#include "framework/gui/qt/peer.h"
#include "win32/window.h"

namespace afx {

// Narrow texts are Latin-1 (the program's code page), converted in one place.
QString ToQt(const char *text);
std::string FromQt(const QString &text);

// Makes the QApplication when there is none; false when no display can be opened (then one
// line was said on standard error and NoDisplay() is true).
bool EnsureGui();
bool GuiRunning();
bool NoDisplay();
bool OnGuiThread();
// Stops answering message boxes from other threads (they get IDOK at once) and frees Qt.
void BeginShutdown();
bool ShuttingDown();
void EndGui();
void SetProgramArguments(int argc, char **argv);

// Asks for the GUI thread's win32 queue to be pumped soon (any thread).
void RequestPump();
// The pump's life, with the QApplication's.
void StartPump();
void StopPump();
// The peers follow what the window layer changes (on) or no longer (off).
void ObserveWindows(bool on);
// Nested loops that modal dialogs and menus run, so a WM_QUIT can end them.
void RunLoopUntil(const bool *done);
// Ends the loops whose flag became true.
void WakeLoops();
void QuitLoops();

// Set on the widgets of dialogs from their construction on, so accessibility knows them.
constexpr const char *kDialogProperty = "vurova2_dialog";

// Shows the dialog's system menu at a screen point; the id of the item chosen, 0 for none.
UINT TrackSystemMenu(HWND dialog, const QPoint &at);
// The point the open popup menu was asked to show at (Qt may move it to fit the screen).
constexpr const char *kMenuPointProperty = "vurova2_menu_point";
// Hands a key message to a control as its widget got it: true when the control's procedure let
// it reach the default, so the widget acts on it too.
bool DeliverKey(HWND target, UINT message, WPARAM key);
// Said by a control's default procedure of a key (WM_KEYDOWN, WM_CHAR) its widget should act on.
void KeyReachesWidget(HWND window, UINT message);
void InstallKeyboard();
// Runs `work` on the GUI thread soon (any thread); false when the GUI is gone.
bool PostToGui(std::function<void()> work);
// Answers IDOK to message boxes other threads still wait for.
void ReleasePendingMessageBoxes();
void InstallMessageBoxes();
void InstallClipboard();
QFont FontFromHandle(HFONT font, const QFont &fallback);
QFont DialogFont(const char *face, int pointSize);
void BaseUnits(const QFont &font, int *baseX, int *baseY);
// The pictures of the resources at a device pixel ratio: drawn from their SVG where they have one.
QPixmap PixmapOfBitmap(HBITMAP bitmap, qreal ratio);
QIcon IconOfHandle(HICON icon);
// Accessibility: the dialogs' role, an edit's name from the label before it (again when that
// label's text or the order changes), and the events of a changed edit text.
void InstallAccessibility();
void NameForScreenReaders(Peer *peer);
void NameAfterLabel(HWND label);
void AnnounceTextChange(Peer *peer, const QString &before);
// How many messages the framework's window procedure is handling on this thread now.
size_t HandlerDepth();
// The dialog-shown hook of the tests.
void NotifyDialogShown(HWND dialog);

}  // namespace afx
