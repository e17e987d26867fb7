#include "platform/user_notice.h"

#include <atomic>

#include "language/catalogue.h"

namespace {

std::atomic<UserNoticeHandler> g_handler{nullptr};

// The box kinds' buttons in the order the box shows them, as MB_TYPEMASK numbers them.
constexpr int kButtons[][3] = {
    {IDOK, 0, 0},                  // MB_OK
    {IDOK, IDCANCEL, 0},           // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE},  // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},       // MB_YESNOCANCEL
    {IDYES, IDNO, 0},              // MB_YESNO
    {IDRETRY, IDCANCEL, 0},        // MB_RETRYCANCEL
};

}  // namespace

void SetUserNoticeHandler(UserNoticeHandler handler) { g_handler.store(handler); }

int ShowUserNotice(HWND owner, const char *text, const char *caption, UINT type) {
  UserNoticeHandler handler = g_handler.load();
  // The window's box is read by the user; a handler (the console's) reports the English words.
  if (handler == nullptr) return MessageBoxA(owner, ShownText(text).c_str(), ShownText(caption).c_str(), type);
  return handler(caption != nullptr ? caption : "", text != nullptr ? text : "", type);
}

int UserNoticeDefaultAnswer(UINT type) {
  UINT kind = type & MB_TYPEMASK;
  if (kind >= sizeof kButtons / sizeof kButtons[0]) return IDOK;
  UINT index = (type & MB_DEFMASK) >> 8;
  // A default button the box does not have falls back to its first, as the system does.
  if (index > 2 || kButtons[kind][index] == 0) index = 0;
  return kButtons[kind][index];
}
