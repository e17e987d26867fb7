// Internal to win32/: what the thread layer and the message layer tell each other.
#pragma once
#include "win32/types.h"

namespace win32impl {
// Ends the calling thread's message queue: messages still being sent to it complete with 0.
void ShutdownCurrentThreadQueue();
// Posts a quit to the thread's queue, if it has one.
void RequestThreadQuit(DWORD threadId);
}  // namespace win32impl
