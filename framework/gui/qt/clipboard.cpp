// The Win32 clipboard's text reaches the desktop's clipboard through Qt, on the GUI thread.
#include <QClipboard>
#include <QGuiApplication>

#include "framework/gui/qt/qt_host.h"
#include "win32/clipboard_host.h"

namespace afx {
namespace {

void SetText(const char *text, void *) {
  QString qtText = ToQt(text);
  if (OnGuiThread()) {
    QGuiApplication::clipboard()->setText(qtText);
    return;
  }
  PostToGui([qtText] { QGuiApplication::clipboard()->setText(qtText); });
}

bool GetText(std::string *out, void *) {
  if (!OnGuiThread() || out == nullptr) return false;
  *out = FromQt(QGuiApplication::clipboard()->text());
  return true;
}

const Win32ClipboardHost kHost = {SetText, GetText, nullptr};

}  // namespace

void InstallClipboard() { Win32SetClipboardHost(&kHost); }

}  // namespace afx
