// Menus as data, and each window's copy of the system menu.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/handle_table.h"
#include "win32/kernel.h"
#include "win32/menu.h"
#include "win32/menu_internal.h"

namespace {

// Returned by GetMenuItemID and GetMenuState for a bad handle or a missing item.
constexpr UINT kNotFound = 0xFFFFFFFFu;

struct MenuItem {
  UINT flags;
  UINT_PTR id;
  std::string text;
};

// Items are kept in insertion order; MF_BYPOSITION indexes this vector directly.
struct Menu {
  std::vector<MenuItem> items;
};

// Never destroyed: windows may be destroyed on any thread while the process exits.
std::mutex &g_lock = *new std::mutex();
// Keyed by handle value. Handles come from NextHandleValue, and only DestroyMenu or
// ForgetSystemMenu removes an entry.
auto &g_menus = *new std::unordered_map<uintptr_t, Menu>();
// Each entry may name a menu that DestroyMenu has already erased; GetSystemMenu checks for this
// before using the copy.
auto &g_systemMenus = *new std::unordered_map<uintptr_t, HMENU>();  // window -> its copy

// Call with g_lock held.
Menu *FindMenu(HMENU menu) {
  // A null menu still gets ERROR_INVALID_MENU_HANDLE, even if a zero key were ever present in the
  // map.
  auto found = g_menus.find(reinterpret_cast<uintptr_t>(menu));
  if (menu == nullptr || found == g_menus.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return &found->second;
}

// Call with g_lock held. By command, separators never match (their id means nothing).
MenuItem *FindItem(Menu &menu, UINT item, UINT flags) {
  // Positions start at 0 and include separators; a position equal to or past the item count gives
  // null.
  if (flags & MF_BYPOSITION) return item < menu.items.size() ? &menu.items[item] : nullptr;
  for (MenuItem &entry : menu.items) {
    if (!(entry.flags & MF_SEPARATOR) && entry.id == item) return &entry;
  }
  return nullptr;
}

HMENU NewMenu() {
  std::lock_guard<std::mutex> guard(g_lock);
  uintptr_t value = win32impl::NextHandleValue();
  g_menus.emplace(value, Menu{});
  return reinterpret_cast<HMENU>(value);
}

Menu StandardSystemMenu() {
  Menu menu;
  menu.items = {
      {MF_STRING, SC_RESTORE, "&Restore"},     {MF_STRING, SC_MOVE, "&Move"},         {MF_STRING, SC_SIZE, "&Size"},
      {MF_STRING, SC_MINIMIZE, "Mi&nimize"},   {MF_STRING, SC_MAXIMIZE, "Ma&ximize"}, {MF_SEPARATOR, 0, ""},
      {MF_STRING, SC_CLOSE, "&Close\tAlt+F4"},
  };
  return menu;
}

// Call with g_lock held.
void SetGrayed(Menu &menu, UINT command, bool grayed) {
  MenuItem *item = FindItem(menu, command, MF_BYCOMMAND);
  if (item == nullptr) return;
  // Clears both the grayed and disabled bits, then sets only MF_GRAYED when asked, so an item
  // never stays disabled without being grayed.
  item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (grayed ? MF_GRAYED : 0u);
}

}  // namespace

namespace win32impl {

void ForgetSystemMenu(HWND window) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = g_systemMenus.find(reinterpret_cast<uintptr_t>(window));
  if (found == g_systemMenus.end()) return;
  // Erasing the menu object as well makes the old handle fail FindMenu afterwards.
  g_menus.erase(reinterpret_cast<uintptr_t>(found->second));
  g_systemMenus.erase(found);
}

}  // namespace win32impl

HMENU CreateMenu() { return NewMenu(); }
HMENU CreatePopupMenu() { return NewMenu(); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> guard(g_lock);
  // FindMenu sets ERROR_INVALID_MENU_HANDLE for the failure.
  if (FindMenu(menu) == nullptr) return FALSE;
  g_menus.erase(reinterpret_cast<uintptr_t>(menu));
  return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
  const bool separator = (flags & MF_SEPARATOR) != 0;
  if (!separator && text == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  Menu *object = FindMenu(menu);
  if (object == nullptr) return FALSE;
  // MF_BYPOSITION only says how an item is named, so it is not stored. Separators are stored with
  // id 0 and empty text whatever the caller passed.
  object->items.push_back({flags & ~MF_BYPOSITION, separator ? 0 : id, separator ? "" : text});
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> guard(g_lock);
  Menu *object = FindMenu(menu);
  // A bad handle gives -1, so a menu with no items can be told apart by its count of 0.
  return object != nullptr ? static_cast<int>(object->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> guard(g_lock);
  Menu *object = FindMenu(menu);
  if (object == nullptr || position < 0) return kNotFound;
  MenuItem *item = FindItem(*object, static_cast<UINT>(position), MF_BYPOSITION);
  // A separator's stored id of 0 is not reported; it gives the not-found value instead.
  if (item == nullptr || (item->flags & MF_SEPARATOR)) return kNotFound;
  return static_cast<UINT>(item->id);
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int max, UINT flag) {
  std::string text;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    Menu *object = FindMenu(menu);
    if (object == nullptr) return 0;
    MenuItem *entry = FindItem(*object, item, flag);
    if (entry == nullptr) {
      SetLastError(ERROR_NOT_FOUND);
      return 0;
    }
    text = entry->text;
  }
  // With a null buffer, the full length is returned so the caller can size a buffer.
  if (buffer == nullptr) return static_cast<int>(text.size());
  if (max <= 0) return 0;
  // For example, "&Close\tAlt+F4" (13 characters) with max 8 copies 7 characters, writes the NUL
  // at index 7 and returns 7.
  size_t copied = std::min(text.size(), static_cast<size_t>(max - 1));
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return static_cast<int>(copied);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> guard(g_lock);
  Menu *object = FindMenu(menu);
  if (object == nullptr) return kNotFound;
  MenuItem *entry = FindItem(*object, item, flags);
  return entry != nullptr ? entry->flags : kNotFound;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard<std::mutex> guard(g_lock);
  Menu *object = FindMenu(menu);
  // Failure is reported as -1 rather than FALSE, because 0 is a valid previous state (enabled).
  if (object == nullptr) return -1;
  // The MF_BYPOSITION bit of enable chooses the lookup; MF_BYCOMMAND is 0.
  MenuItem *entry = FindItem(*object, item, enable);
  if (entry == nullptr) return -1;
  const UINT previous = entry->flags & (MF_GRAYED | MF_DISABLED);
  // Of enable, only the grayed and disabled bits are applied; all other stored flags are kept.
  entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (revert) {
    win32impl::ForgetSystemMenu(window);
    return nullptr;
  }
  // Read before taking the menu lock: the window layer calls in here under its own lock.
  const DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
  const bool iconic = IsIconic(window) != FALSE;
  HMENU menu;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // On a window's first call, operator[] inserts a null entry, which the check below replaces
    // with a new standard menu.
    HMENU &copy = g_systemMenus[reinterpret_cast<uintptr_t>(window)];
    auto found = g_menus.find(reinterpret_cast<uintptr_t>(copy));
    // A copy the program passed to DestroyMenu is no longer in g_menus, so a fresh standard menu
    // takes its place.
    if (copy == nullptr || found == g_menus.end()) {  // first use, or the program destroyed it
      uintptr_t value = win32impl::NextHandleValue();
      found = g_menus.emplace(value, StandardSystemMenu()).first;
      copy = reinterpret_cast<HMENU>(value);
    }
    Menu &object = found->second;
    // Restore is enabled only while minimised. Size and Minimize need their style and a window
    // that is not minimised; Maximize depends on its style alone.
    SetGrayed(object, SC_RESTORE, !iconic);
    SetGrayed(object, SC_SIZE, !(style & WS_THICKFRAME) || iconic);
    SetGrayed(object, SC_MINIMIZE, !(style & WS_MINIMIZEBOX) || iconic);
    SetGrayed(object, SC_MAXIMIZE, !(style & WS_MAXIMIZEBOX));
    menu = copy;
  }
  // A window destroyed meanwhile must not keep a copy nobody will drop.
  if (!IsWindow(window)) {
    win32impl::ForgetSystemMenu(window);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return menu;
}
