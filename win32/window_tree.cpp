// The window tree: creation and destruction with children, styles, texts, geometry, focus.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "win32/handle_table.h"
#include "win32/kernel.h"
#include "win32/menu_internal.h"
#include "win32/window_internal.h"

using namespace win32impl;

namespace {

// Set by the Get/SetWindowLongPtrA calls when the index is none of the four slots they know.
constexpr DWORD kErrorInvalidIndex = 1413;
// Set by GetDlgItem when no direct child carries the requested id.
constexpr DWORD kErrorControlIdNotFound = 1421;

// FindWindow plus the error code: every public call that reports a bad handle goes through here,
// so the last error is set in one place.
std::shared_ptr<WindowObject> FindOrFail(HWND window) {
  auto object = FindWindow(window);
  if (!object) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return object;
}

// Compares the calling thread with the thread whose queue was current when the window was created.
bool OwnedByCaller(const std::shared_ptr<WindowObject> &object) {
  return object->owner->threadId == GetCurrentThreadId();
}

// The window and all its descendants, parents before children.
void CollectSubtree(HWND window, std::vector<HWND> *out) {
  // Pre-order: the window is pushed before its children, so reversing the list yields children
  // before their parents. A handle that is no longer registered is still listed but has no
  // children.
  out->push_back(window);
  auto object = FindWindow(window);
  if (!object) return;
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> guard(WindowsLock());
    children = object->children;
  }
  for (HWND child : children) CollectSubtree(child, out);
}

// Sets or clears only the given bits under the lock, leaving the rest of the style alone.
void SetStyleBits(const std::shared_ptr<WindowObject> &object, DWORD bits, bool on) {
  std::lock_guard<std::mutex> guard(WindowsLock());
  object->style = on ? (object->style | bits) : (object->style & ~bits);
}

DWORD StyleOf(const std::shared_ptr<WindowObject> &object) {
  std::lock_guard<std::mutex> guard(WindowsLock());
  return object->style;
}

}  // namespace

namespace win32impl {

// Walks up through GetParent, which follows owners as well as parents. A focused pop-up owned by
// `window` therefore loses focus too. Only the owner thread's focus field is touched, so callers
// run on that thread.
void ForgetFocusWithin(const std::shared_ptr<WindowObject> &object, HWND window) {
  HWND focus = object->owner->focus;
  for (HWND walk = focus; walk != nullptr; walk = GetParent(walk)) {
    if (walk == window) {
      object->owner->focus = nullptr;
      return;
    }
  }
}

}  // namespace win32impl

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  WNDCLASSEXA windowClass{};
  // The class supplies the procedure; an unknown name fails before any handle is made.
  if (!FindClass(className, &windowClass)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  const bool messageOnly = parent == HWND_MESSAGE;
  const bool child = !messageOnly && (style & WS_CHILD) != 0;
  std::shared_ptr<WindowObject> parentObject;
  // A message-only window is kept as an unowned top-level window: no parent, and never visible or
  // a child, whatever style bits were passed.
  if (messageOnly) {
    // Nothing on this host needs a display; it is a window of its thread like any other.
    parent = nullptr;
    style &= ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD);
  } else if (parent != nullptr) {
    parentObject = FindWindow(parent);
    if (!parentObject) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  } else if (child) {
    SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD: a child needs a parent
    return nullptr;
  }
  auto object = std::make_shared<WindowObject>();
  object->className = className;
  object->procedure = windowClass.lpfnWndProc;
  object->owner = CurrentQueue();
  object->style = style;
  object->exStyle = exStyle;
  object->text = windowName != nullptr ? windowName : "";
  // CW_USEDEFAULT is treated as 0 for each field separately. For example, x = CW_USEDEFAULT, y =
  // 40, width = 200, height = CW_USEDEFAULT gives {0, 40, 200, 40}.
  object->rect = RECT{x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y,
                      (x == CW_USEDEFAULT ? 0 : x) + (width == CW_USEDEFAULT ? 0 : width),
                      (y == CW_USEDEFAULT ? 0 : y) + (height == CW_USEDEFAULT ? 0 : height)};
  // For a child the `menu` handle is its control id. For a non-child the `parent` argument becomes
  // the owner, so owned pop-ups never enter a children list.
  if (child) {
    object->parent = parent;
    object->id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
  } else {
    object->ownerWindow = parent;
  }
  HWND window = reinterpret_cast<HWND>(NextHandleValue());
  // Registered before WM_CREATE, so the procedure can already call the window functions on its own
  // handle.
  RegisterWindowObject(window, object);
  if (child) {
    std::lock_guard<std::mutex> guard(WindowsLock());
    // Appended at the bottom of the Z order, so the first child created is the first in tab order.
    parentObject->children.push_back(window);  // creation order is the tab order
  }
  CREATESTRUCTA create{};
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  create.cx = width;
  create.cy = height;
  create.x = x;
  create.y = y;
  create.style = static_cast<LONG>(style);
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  // WM_CREATE is called directly on the creating thread, which is the owner. A -1 answer undoes
  // the creation with the full destroy sequence. The error is set afterwards so DestroyWindow
  // cannot overwrite it.
  if (object->procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(window);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return window;
}

BOOL DestroyWindow(HWND window) {
  auto object = FindOrFail(window);
  if (!object) return FALSE;
  if (!OwnedByCaller(object)) {
    SetLastError(ERROR_ACCESS_DENIED);  // only the owning thread may destroy a window
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(WindowsLock());
    // The flag makes a re-entrant call, for example from a WM_DESTROY handler or WM_CLOSE reaching
    // DefWindowProcA, return TRUE without repeating the teardown.
    if (object->destroying) return TRUE;
    object->destroying = true;
  }
  // Focus is dropped before any WM_DESTROY, so no handler sees focus inside a dying tree.
  ForgetFocusWithin(object, window);
  std::vector<HWND> subtree;
  CollectSubtree(window, &subtree);
  // First pass, parents first: every window is marked and gets WM_DESTROY while the whole tree
  // still exists, and its timers are dropped.
  for (HWND each : subtree) {
    auto eachObject = FindWindow(each);
    if (!eachObject) continue;
    {
      std::lock_guard<std::mutex> guard(WindowsLock());
      eachObject->destroying = true;
    }
    eachObject->procedure(each, WM_DESTROY, 0, 0);
    KillWindowTimers(eachObject, each);
  }
  // Second pass, children first: WM_NCDESTROY, then the handle is unregistered. After this only
  // the root's entry in its parent still needs removing.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    auto eachObject = FindWindow(*it);
    if (!eachObject) continue;
    eachObject->procedure(*it, WM_NCDESTROY, 0, 0);
    ForgetSystemMenu(*it);
    NotifyObserver(*it, WIN32_CHANGED_DESTROYED);
    EraseWindowObject(*it);
  }
  // Descendants are not unlinked one by one, because their parents are erased with them. Only the
  // root is removed from a surviving parent's list.
  if (object->parent != nullptr) {
    auto parentObject = FindWindow(object->parent);
    if (parentObject) {
      std::lock_guard<std::mutex> guard(WindowsLock());
      auto &siblings = parentObject->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
  }
  return TRUE;
}

BOOL IsWindow(HWND window) { return FindWindow(window) ? TRUE : FALSE; }

BOOL ShowWindow(HWND window, int command) {
  auto object = FindOrFail(window);
  if (!object) return FALSE;
  // The body runs on the owner thread, so the WM_SHOWWINDOW and WM_SIZE calls reach the procedure
  // there. The result is the previous visibility.
  return static_cast<BOOL>(RunOnOwner(window, [window, object, command]() -> LRESULT {
    const DWORD before = StyleOf(object);
    const bool wasVisible = (before & WS_VISIBLE) != 0;
    const bool wasIconic = (before & WS_MINIMIZE) != 0;
    bool visible = wasVisible;
    bool iconic = wasIconic;
    switch (command) {
      case SW_HIDE: visible = false; break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
        visible = true;
        iconic = true;
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
        visible = true;
        iconic = false;
        break;
      // SW_SHOW, SW_SHOWNA and any other command show the window and keep the minimized state as
      // it was.
      default: visible = true; break;
    }
    SetStyleBits(object, WS_VISIBLE, visible);
    SetStyleBits(object, WS_MINIMIZE, iconic);
    if (visible != wasVisible) object->procedure(window, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    if (iconic != wasIconic) {
      RECT rect{};
      GetClientRect(window, &rect);
      // Width in the low word and height in the high word. For example, 300 by 200 packs to
      // 0x00C8012C.
      object->procedure(window, WM_SIZE, iconic ? SIZE_MINIMIZED : SIZE_RESTORED,
                        static_cast<LPARAM>((rect.right & 0xFFFF) | ((rect.bottom & 0xFFFF) << 16)));
    }
    // A command that changes nothing sends no messages and no observer notice.
    if (visible != wasVisible || iconic != wasIconic) NotifyObserver(window, WIN32_CHANGED_STYLE);
    return wasVisible ? TRUE : FALSE;
  }));
}

BOOL IsWindowVisible(HWND window) {
  // A window counts as visible only if it and every parent up the child chain have WS_VISIBLE.
  // Owners are not checked.
  for (HWND walk = window; walk != nullptr;) {
    auto object = FindWindow(walk);
    if (!object) return FALSE;
    std::lock_guard<std::mutex> guard(WindowsLock());
    if ((object->style & WS_VISIBLE) == 0) return FALSE;
    walk = object->parent;
  }
  return TRUE;
}

BOOL IsIconic(HWND window) {
  auto object = FindWindow(window);
  return object && (StyleOf(object) & WS_MINIMIZE) != 0 ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  auto object = FindOrFail(window);
  if (!object) return FALSE;
  // Runs on the owner, so SetFocus clears that thread's focus. WM_KILLFOCUS therefore arrives
  // before WM_ENABLE. The result is whether the window was disabled before.
  return static_cast<BOOL>(RunOnOwner(window, [window, object, enable]() -> LRESULT {
    const bool wasDisabled = (StyleOf(object) & WS_DISABLED) != 0;
    const bool disable = enable == FALSE;
    // Re-enabling an enabled window, or disabling a disabled one, sends nothing.
    if (wasDisabled != disable) {
      SetStyleBits(object, WS_DISABLED, disable);
      if (disable && object->owner->focus == window) SetFocus(nullptr);
      object->procedure(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
      NotifyObserver(window, WIN32_CHANGED_STYLE);
    }
    return wasDisabled ? TRUE : FALSE;
  }));
}

BOOL IsWindowEnabled(HWND window) {
  auto object = FindWindow(window);
  return object && (StyleOf(object) & WS_DISABLED) == 0 ? TRUE : FALSE;
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  auto object = FindOrFail(window);
  if (!object) return 0;
  LONG_PTR previous = 0;
  {
    std::lock_guard<std::mutex> guard(WindowsLock());
    // The user data and id slots return early without an observer notice. Only style changes are
    // reported, after the lock is released. Writing WS_VISIBLE here sends no WM_SHOWWINDOW.
    switch (index) {
      case GWLP_USERDATA:
        previous = object->userData;
        object->userData = value;
        return previous;
      case GWLP_ID:
        previous = object->id;
        object->id = static_cast<int>(value);
        return previous;
      case GWL_STYLE:
        previous = static_cast<LONG_PTR>(object->style);
        object->style = static_cast<DWORD>(value);
        break;
      case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(object->exStyle);
        object->exStyle = static_cast<DWORD>(value);
        break;
      default: SetLastError(kErrorInvalidIndex); return 0;
    }
  }
  NotifyObserver(window, WIN32_CHANGED_STYLE);
  return previous;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  auto object = FindOrFail(window);
  if (!object) return 0;
  std::lock_guard<std::mutex> guard(WindowsLock());
  switch (index) {
    case GWLP_USERDATA: return object->userData;
    case GWLP_ID: return object->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(object->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(object->exStyle);
    default: SetLastError(kErrorInvalidIndex); return 0;
  }
}

// The 32-bit calls keep only the low half of a slot; a value set through them is sign-extended.
LONG SetWindowLongA(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

LONG GetWindowLongA(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrA(window, index)); }

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  auto object = FindWindow(window);
  if (!object) return 0;
  // The process id written here is the same constant for every window; only the thread id comes
  // from the window.
  if (processId != nullptr) *processId = 1;
  return object->owner->threadId;
}

BOOL GetClassNameA(HWND window, LPSTR buffer, int size) {
  auto object = FindOrFail(window);
  if (!object || buffer == nullptr || size <= 0) return 0;
  // Truncated to size - 1 characters. For example, class "Button" with size 4 yields "But" and
  // returns 3.
  std::snprintf(buffer, static_cast<size_t>(size), "%s", object->className.c_str());
  return static_cast<BOOL>(std::strlen(buffer));
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The default close destroys the window, and the default shutdown answer allows the session to
    // end.
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SETTEXT: {
      auto object = FindWindow(window);
      if (!object) return FALSE;
      {
        std::lock_guard<std::mutex> guard(WindowsLock());
        // A null text pointer stores an empty string.
        object->text = lParam != 0 ? reinterpret_cast<const char *>(lParam) : "";
      }
      NotifyObserver(window, WIN32_CHANGED_TEXT);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto object = FindWindow(window);
      auto *buffer = reinterpret_cast<char *>(lParam);
      // A zero-sized buffer gets nothing written, not even a terminator.
      if (!object || buffer == nullptr || wParam == 0) return 0;
      std::lock_guard<std::mutex> guard(WindowsLock());
      // Copies at most wParam - 1 bytes and always terminates. For example, text "Hello" with
      // wParam 4 gives "Hel" and returns 3.
      size_t count = std::min(object->text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(buffer, object->text.data(), count);
      buffer[count] = '\0';
      return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH: {
      auto object = FindWindow(window);
      if (!object) return 0;
      std::lock_guard<std::mutex> guard(WindowsLock());
      return static_cast<LRESULT>(object->text.size());
    }
    case WM_CONTEXTMENU: {
      // A child that shows no menu of its own leaves the choice to its parent.
      HWND parent = (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
      // The forwarded message keeps the original wParam, so the parent sees which window was
      // clicked.
      return parent != nullptr ? SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam) : 0;
    }
    // Every other message, including WM_PAINT and WM_ERASEBKGND, is answered with 0.
    default: return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null procedure answers 0 instead of being called.
  return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

HWND GetParent(HWND window) {
  auto object = FindWindow(window);
  if (!object) return nullptr;
  std::lock_guard<std::mutex> guard(WindowsLock());
  // A child yields its parent, a pop-up its owner, and an unowned top-level window null.
  return object->parent != nullptr ? object->parent : object->ownerWindow;
}

HWND GetWindow(HWND window, UINT relation) {
  auto object = FindOrFail(window);
  if (!object) return nullptr;
  HWND parent;
  {
    std::lock_guard<std::mutex> guard(WindowsLock());
    // GW_CHILD gives the topmost child, which is also the first in tab order.
    if (relation == GW_CHILD) return object->children.empty() ? nullptr : object->children.front();
    if (relation == GW_OWNER) return object->ownerWindow;
    parent = object->parent;
  }
  // Top-level windows are not kept in an order of their own.
  if (parent == nullptr) return relation == GW_HWNDFIRST || relation == GW_HWNDLAST ? window : nullptr;
  auto parentObject = FindWindow(parent);
  if (!parentObject) return nullptr;
  std::lock_guard<std::mutex> guard(WindowsLock());
  const auto &siblings = parentObject->children;
  auto at = std::find(siblings.begin(), siblings.end(), window);
  // A window missing from its parent's list, for example mid-destruction, has no siblings.
  if (at == siblings.end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return std::next(at) == siblings.end() ? nullptr : *std::next(at);
    case GW_HWNDPREV: return at == siblings.begin() ? nullptr : *std::prev(at);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND GetDlgItem(HWND dialog, int id) {
  auto object = FindOrFail(dialog);
  if (!object) return nullptr;
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> guard(WindowsLock());
    children = object->children;
  }
  // Only direct children are searched, in Z order. With duplicate ids the topmost child wins.
  for (HWND child : children) {
    auto childObject = FindWindow(child);
    if (!childObject) continue;
    std::lock_guard<std::mutex> guard(WindowsLock());
    if (childObject->id == id) return child;
  }
  SetLastError(kErrorControlIdNotFound);
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  auto object = FindOrFail(window);
  if (!object) return 0;
  std::lock_guard<std::mutex> guard(WindowsLock());
  // A top-level window reports id 0 even if GWLP_ID was set on it.
  return object->parent != nullptr ? object->id : 0;
}

// Only the parent chain is followed, so an owned pop-up is not a child. A window is never its own
// child, and a null parent matches nothing.
BOOL IsChild(HWND parent, HWND window) {
  for (HWND walk = window; walk != nullptr;) {
    auto object = FindWindow(walk);
    if (!object) return FALSE;
    std::lock_guard<std::mutex> guard(WindowsLock());
    walk = object->parent;
    if (walk == parent && parent != nullptr) return TRUE;
  }
  return FALSE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!FindOrFail(window)) return FALSE;
  // Goes through SendMessageA so the owner's procedure, or DefWindowProcA behind it, stores the
  // text. The procedure's answer is the result.
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // The buffer is emptied first, so it holds an empty string on every failure path after this one.
  buffer[0] = '\0';
  if (!FindOrFail(window)) return 0;
  return static_cast<int>(
      SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND window) {
  if (!FindOrFail(window)) return 0;
  return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  // Emptied here too, because GetWindowTextA is never reached when no child has the id.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr ? static_cast<UINT>(GetWindowTextA(item, buffer, size)) : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr ? SendMessageA(item, message, wParam, lParam) : 0;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  auto object = FindOrFail(window);
  if (!object) return FALSE;
  // Captured by value; the body runs on the owner thread and is waited for.
  return static_cast<BOOL>(RunOnOwner(window, [=]() -> LRESULT {
    bool resized = false;
    bool moved = false;
    bool reordered = false;
    HWND parent;
    {
      std::lock_guard<std::mutex> guard(WindowsLock());
      RECT &rect = object->rect;
      // A move keeps the size, and a resize keeps the new top-left. For example, {10,10,110,60}
      // with x 20, y 30, width 50, height 40 first becomes {20,30,120,80}, then {20,30,70,70}.
      if ((flags & SWP_NOMOVE) == 0 && (rect.left != x || rect.top != y)) {
        rect = RECT{x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
        moved = true;
      }
      if ((flags & SWP_NOSIZE) == 0 && (rect.right - rect.left != width || rect.bottom - rect.top != height)) {
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
        resized = true;
      }
      parent = object->parent;
    }
    // Only children have a Z order. For top-level windows insertAfter is ignored.
    if ((flags & SWP_NOZORDER) == 0 && parent != nullptr) {
      auto parentObject = FindWindow(parent);
      if (parentObject) {
        std::lock_guard<std::mutex> guard(WindowsLock());
        auto &siblings = parentObject->children;
        // The window is removed before searching, so insertAfter equal to the window itself, or
        // any non-sibling, is not found and puts the window on top.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
        auto at = siblings.begin();
        if (insertAfter == HWND_BOTTOM)
          at = siblings.end();
        else if (insertAfter != HWND_TOP) {
          at = std::find(siblings.begin(), siblings.end(), insertAfter);
          at = at == siblings.end() ? siblings.begin() : std::next(at);
        }
        siblings.insert(at, window);
        reordered = true;
      }
    }
    if (resized) {
      // WM_SIZE reports the requested size and is sent only when it differs from the old one. A
      // pure move sends no message, only the geometry notice.
      object->procedure(window, WM_SIZE, SIZE_RESTORED,
                        static_cast<LPARAM>((width & 0xFFFF) | ((height & 0xFFFF) << 16)));
    }
    if (moved || resized) NotifyObserver(window, WIN32_CHANGED_GEOMETRY);
    if (reordered) NotifyObserver(window, WIN32_CHANGED_ZORDER);
    // Already on the owner thread, so ShowWindow runs at once without waiting on itself.
    if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
    return TRUE;
  }));
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  // The repaint flag is ignored, and SWP_NOZORDER makes the null insertAfter irrelevant.
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  auto object = FindOrFail(window);
  if (!object || rect == nullptr) return FALSE;
  std::lock_guard<std::mutex> guard(WindowsLock());
  *rect = RECT{0, 0, object->rect.right - object->rect.left, object->rect.bottom - object->rect.top};
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  auto object = FindOrFail(window);
  if (!object || rect == nullptr) return FALSE;
  std::lock_guard<std::mutex> guard(WindowsLock());
  *rect = object->rect;
  return TRUE;
}

BOOL InvalidateRect(HWND window, LPCRECT, BOOL) {
  if (!FindOrFail(window)) return FALSE;
  // The rectangle and erase flag are ignored: the whole window is reported as invalid, from the
  // owner thread. TRUE is returned even if the owner is gone.
  RunOnOwner(window, [window]() -> LRESULT {
    NotifyObserver(window, WIN32_CHANGED_INVALIDATED);
    return TRUE;
  });
  return TRUE;
}

// Nothing is painted here, so this only checks the handle.
BOOL UpdateWindow(HWND window) { return FindOrFail(window) ? TRUE : FALSE; }

BOOL RedrawWindow(HWND window, LPCRECT rect, HRGN, UINT flags) {
  // Without RDW_INVALIDATE or RDW_FRAME there is nothing to report. The region is ignored either
  // way.
  if ((flags & (RDW_INVALIDATE | RDW_FRAME)) == 0) return FindOrFail(window) ? TRUE : FALSE;
  return InvalidateRect(window, rect, (flags & RDW_ERASE) != 0);
}

HWND SetFocus(HWND window) {
  // Focus belongs to the calling thread's queue, and only that thread's windows may receive it. A
  // null window clears it.
  auto queue = CurrentQueue();
  HWND previous = queue->focus;
  if (window != nullptr) {
    auto object = FindOrFail(window);
    if (!object) return nullptr;
    if (!OwnedByCaller(object)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  // Setting the current focus again sends no messages.
  if (previous == window) return previous;
  // The new focus is stored before WM_KILLFOCUS, so that handler already sees it. If the handler
  // moves focus elsewhere, the check below skips WM_SETFOCUS for this window.
  queue->focus = window;
  if (previous != nullptr) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window != nullptr && queue->focus == window) {
    SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    NotifyObserver(window, WIN32_CHANGED_FOCUS);
  }
  return previous;
}

HWND GetFocus() {
  HWND focus = CurrentQueue()->focus;
  // A stored handle that is no longer registered reads as no focus.
  return IsWindow(focus) ? focus : nullptr;
}

HWND GetActiveWindow() {
  HWND walk = GetFocus();
  // Climbs the parent chain from the focused window to its top-level ancestor without following
  // owners. With no focus the result is null.
  while (walk != nullptr) {
    auto object = FindWindow(walk);
    if (!object) return nullptr;
    std::lock_guard<std::mutex> guard(WindowsLock());
    if (object->parent == nullptr) return walk;
    walk = object->parent;
  }
  return nullptr;
}
