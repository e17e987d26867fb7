// Private to framework/gui: the Qt side of the framework. Only framework/gui/*.cpp include this.
#pragma once
#include <functional>

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "framework/gui/backend.h"
#include "win32/window.h"

class QMenu;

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
// Nested loops that modal dialogs and menus run, so a WM_QUIT can end them.
void RunLoopUntil(const bool *done);
// Ends the loops whose flag became true.
void WakeLoops();
void QuitLoops();

enum class PeerKind { Dialog, Button, Edit, Static, ListBox, Progress };

// The Qt widget that shows a window of the framework's classes, and what the window layer does
// not keep for it.
struct Peer {
  HWND hwnd = nullptr;
  PeerKind kind = PeerKind::Static;
  QPointer<QWidget> widget;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  qreal bitmapRatio = 0;  // the device pixel ratio the bitmap was drawn for
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  int defaultId = 0;  // dialogs: the default push button
  QFont dialogFont;   // dialogs: the template's font
  int baseX = 0;      // dialogs: base units of that font
  int baseY = 0;
  bool applyingColors = false;
  bool quiet = false;      // list boxes: a change made by a message, not by the user
  QString accessibleName;  // given by the program; else an edit is named by its label
  int progressStep = 10;   // progress bars: PBM_STEPIT's step
};

// The progress bar's peer (progress_peer.cpp); its proc answers -2 to a message not its own.
QWidget *MakeProgressBar(QWidget *parent);
LRESULT ProgressBarProc(Peer *peer, UINT message, WPARAM wParam, LPARAM lParam);

// Set on the widgets of dialogs from their construction on, so accessibility knows them.
constexpr const char *kDialogProperty = "vurova2_dialog";

Peer *PeerOf(HWND window);
HWND HwndOf(const QWidget *widget);  // the window a widget (or its nearest ancestor) shows
Peer *CreatePeer(HWND window, const CREATESTRUCTA *create);
// Shows the window's text in its widget.
void SyncText(Peer *peer);
void DestroyPeer(HWND window);
// The default procedure of each framework class (the behaviour of the standard controls).
LRESULT PeerDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void RegisterFrameworkClasses();
// Shows the system menu at a screen point; the choice arrives as WM_SYSCOMMAND.
void ShowSystemMenu(HWND dialog, int screenX, int screenY);
// Whether the last WM_KEYDOWN/WM_CHAR handed to a control reached its default procedure, so the
// widget's own key handling should run.
bool &KeyReachedDefault();
void InstallKeyboard();
// Runs `work` on the GUI thread soon (any thread); false when the GUI is gone.
bool PostToGui(std::function<void()> work);
// Answers IDOK to message boxes other threads still wait for.
void ReleasePendingMessageBoxes();
// The popup menu open now (the system menu), for tests.
QMenu *&OpenMenu();
unsigned &ChosenMenuId();
QPoint &OpenMenuPoint();  // the screen point it was opened at
void InstallMessageBoxes();
void InstallClipboard();
// Resolves the colours of a control from its parent's WM_CTLCOLOR* answer.
void ApplyColors(Peer *peer);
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
