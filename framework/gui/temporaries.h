// Private to framework/gui: the temporary wrappers that FromHandle makes for handles no object
// is attached to. A caller may use one only until its message ends; they are freed when the GUI
// thread is idle, where no handler that could still hold one is on the stack.
#pragma once
#include <cstddef>
#include <memory>

namespace afx {

enum class TemporaryKind { Window, DC, Menu };

// The wrapper kept for `handle`, or null.
void *FindTemporary(TemporaryKind kind, const void *handle);
// Keeps `wrapper` for `handle` until the next idle release.
void *KeepTemporary(TemporaryKind kind, const void *handle, std::shared_ptr<void> wrapper);
// Drops the wrapper of a handle that is going away.
void ForgetTemporary(TemporaryKind kind, const void *handle);
size_t TemporaryCount();

// A nested loop begins or ends with `handlerDepth` window procedures on the stack: what they
// made before it stays while it runs; what is made inside it can go at its idle times.
void EnterTemporaryScope(size_t handlerDepth);
void LeaveTemporaryScope();
// The GUI thread is idle with `handlerDepth` window procedures on the stack.
void ReleaseIdleTemporaries(size_t handlerDepth);

}  // namespace afx
