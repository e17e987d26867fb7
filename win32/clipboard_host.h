// For the GUI layer and tests: connecting the clipboard to the desktop's.
#pragma once
#include <string>

#include "win32/clipboard.h"

// With a host set, CF_TEXT goes to and comes from it (EmptyClipboard hands it ""); the host is
// called without any clipboard lock held, so it may wait for the GUI thread. Null disconnects.
struct Win32ClipboardHost {
  void (*setText)(const char *text, void *context);
  bool (*getText)(std::string *out, void *context);
  void *context;
};
void Win32SetClipboardHost(const Win32ClipboardHost *host);

// Makes OpenClipboard fail with ERROR_ACCESS_DENIED, as when another program holds the clipboard.
void Win32SetClipboardUnavailable(bool unavailable);
