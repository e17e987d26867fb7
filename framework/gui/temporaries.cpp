// Temporary wrappers live from FromHandle to the next idle time of the loop that made them.
#include "framework/gui/temporaries.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace afx {
namespace {

struct Temporary {
  std::shared_ptr<void> wrapper;
  uint64_t serial;
};

struct Scope {
  size_t handlerDepth;
  uint64_t firstSerial;  // wrappers from this one on were made inside the scope
};

// GUI thread only, as are the windows these wrap.
std::map<std::pair<TemporaryKind, const void *>, Temporary> &Temporaries() {
  static auto *map = new std::map<std::pair<TemporaryKind, const void *>, Temporary>();
  return *map;
}

std::vector<Scope> &Scopes() {
  static auto *scopes = new std::vector<Scope>();
  return *scopes;
}

uint64_t g_nextSerial = 1;

}  // namespace

void *FindTemporary(TemporaryKind kind, const void *handle) {
  auto found = Temporaries().find({kind, handle});
  return found == Temporaries().end() ? nullptr : found->second.wrapper.get();
}

void *KeepTemporary(TemporaryKind kind, const void *handle, std::shared_ptr<void> wrapper) {
  void *raw = wrapper.get();
  Temporaries()[{kind, handle}] = Temporary{std::move(wrapper), g_nextSerial++};
  return raw;
}

void ForgetTemporary(TemporaryKind kind, const void *handle) { Temporaries().erase({kind, handle}); }

size_t TemporaryCount() { return Temporaries().size(); }

void EnterTemporaryScope(size_t handlerDepth) {
  // A loop run outside every handler (the main dialog's) holds nothing back.
  Scopes().push_back(Scope{handlerDepth, handlerDepth == 0 ? 0 : g_nextSerial});
}

void LeaveTemporaryScope() {
  if (!Scopes().empty()) Scopes().pop_back();
}

void ReleaseIdleTemporaries(size_t handlerDepth) {
  // Outside every nested loop the whole stack has unwound; inside one, only what it made may go,
  // and only while no handler of its own runs.
  const Scope whole{0, 0};
  const Scope &scope = Scopes().empty() ? whole : Scopes().back();
  if (handlerDepth != scope.handlerDepth) return;
  auto &temporaries = Temporaries();
  for (auto walk = temporaries.begin(); walk != temporaries.end();) {
    if (walk->second.serial >= scope.firstSerial)
      walk = temporaries.erase(walk);
    else
      ++walk;
  }
}

}  // namespace afx
