// The resource registry: records keyed by (type, id), and shared handles for icons and bitmaps.
#include "win32/resources.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "win32/handle_table.h"
#include "win32/kernel.h"
#include "win32/resources_host.h"

namespace {

typedef std::pair<WORD, WORD> Key;  // (type, id)

struct Registry {
  std::mutex lock;
  std::map<Key, const void *> records;
  std::map<Key, uintptr_t> handleOfResource;
  std::map<uintptr_t, Key> resourceOfHandle;
};

Registry &TheRegistry() {
  // Registration runs from static initialisers of other files and lookups may run from static
  // destructors, so the registry is made on first use and never destroyed.
  static Registry *registry = new Registry;
  return *registry;
}

bool ValidId(UINT id) { return id != 0 && id <= 0xFFFF; }

WORD TypeNumber(LPCSTR type) { return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type)); }

// Caller holds the lock. Sets the last error when nothing is found.
const void *FindLocked(Registry &registry, LPCSTR type, UINT id) {
  if (type == nullptr || !IS_INTRESOURCE(type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);  // only integer types are ever registered
    return nullptr;
  }
  WORD typeNumber = TypeNumber(type);
  if (ValidId(id)) {
    auto found = registry.records.find(Key(typeNumber, static_cast<WORD>(id)));
    if (found != registry.records.end()) return found->second;
  }
  auto anyOfType = registry.records.lower_bound(Key(typeNumber, 0));
  bool typeExists = anyOfType != registry.records.end() && anyOfType->first.first == typeNumber;
  SetLastError(typeExists ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

void *LoadSharedHandle(LPCSTR type, LPCSTR name) {
  if (name == nullptr || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // resources have integer names only
    return nullptr;
  }
  UINT id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  Registry &registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  if (FindLocked(registry, type, id) == nullptr) return nullptr;
  Key key(TypeNumber(type), static_cast<WORD>(id));
  auto known = registry.handleOfResource.find(key);
  if (known != registry.handleOfResource.end()) return reinterpret_cast<void *>(known->second);
  uintptr_t value = win32impl::NextHandleValue();
  registry.handleOfResource.emplace(key, value);
  registry.resourceOfHandle.emplace(value, key);
  return reinterpret_cast<void *>(value);
}

// The record currently registered for a handle of the given type; null for a foreign handle.
const void *RecordOfHandle(void *handle, LPCSTR type) {
  Registry &registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto found = registry.resourceOfHandle.find(reinterpret_cast<uintptr_t>(handle));
  if (found == registry.resourceOfHandle.end() || found->second.first != TypeNumber(type)) return nullptr;
  auto record = registry.records.find(found->second);
  return record == registry.records.end() ? nullptr : record->second;
}

}  // namespace

BOOL Win32RegisterResource(LPCSTR type, UINT id, const void *record) {
  if (type == nullptr || !IS_INTRESOURCE(type) || !ValidId(id) || record == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Registry &registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.records[Key(TypeNumber(type), static_cast<WORD>(id))] = record;
  return TRUE;
}

const void *Win32FindResource(LPCSTR type, UINT id) {
  Registry &registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  return FindLocked(registry, type, id);
}

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  buffer[0] = '\0';
  const auto *record = static_cast<const StringResource *>(Win32FindResource(RT_STRING, id));
  if (record == nullptr || record->text == nullptr) return 0;
  size_t count = strnlen(record->text, static_cast<size_t>(size) - 1);
  memcpy(buffer, record->text, count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

HICON LoadIconA(HINSTANCE, LPCSTR name) { return static_cast<HICON>(LoadSharedHandle(RT_ICON, name)); }

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) { return static_cast<HBITMAP>(LoadSharedHandle(RT_BITMAP, name)); }

BOOL DestroyIcon(HICON icon) {
  Registry &registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto found = registry.resourceOfHandle.find(reinterpret_cast<uintptr_t>(icon));
  if (found == registry.resourceOfHandle.end() || found->second.first != TypeNumber(RT_ICON)) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  return TRUE;  // a shared icon lives as long as the process
}

const IconResource *Win32IconRecord(HICON icon) {
  return static_cast<const IconResource *>(RecordOfHandle(icon, RT_ICON));
}

const BitmapResource *Win32BitmapRecord(HBITMAP bitmap) {
  return static_cast<const BitmapResource *>(RecordOfHandle(bitmap, RT_BITMAP));
}
