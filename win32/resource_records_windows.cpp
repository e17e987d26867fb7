// The program's resource records on Windows: the same C++ data as on Linux, so the windows are
// built from one source on both platforms. Registered from static initialisers, read later.
#include <map>
#include <mutex>
#include <utility>

#include "win32/resources.h"

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::pair<WORD, WORD>, const void *> records;
};

Registry &TheRegistry() {
  static auto *registry = new Registry();  // never destroyed: static initialisers of any order use it
  return *registry;
}

WORD TypeNumber(LPCSTR type) { return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type)); }

}  // namespace

BOOL Win32RegisterResource(LPCSTR type, UINT id, const void *record) {
  if (type == nullptr || !IS_INTRESOURCE(type) || id == 0 || id > 0xFFFF || record == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Registry &registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.records[{TypeNumber(type), static_cast<WORD>(id)}] = record;
  return TRUE;
}

const void *Win32FindResource(LPCSTR type, UINT id) {
  Registry &registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  bool typeKnown = false;
  for (const auto &entry : registry.records) {
    if (entry.first.first != TypeNumber(type)) continue;
    typeKnown = true;
    if (entry.first.second == id) return entry.second;
  }
  SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}
