/*
 * Keeps one Win32 manual-reset event in a calloc'd holder. One thread resets it, sends a command
 * and waits, and the reply receiver sets it. A manual-reset event stays signalled after a wait, so
 * ReplyEventWait resets it on success to keep a later wait from returning at once.
 */
#include "key/reply_event.h"

#include <cstdlib>

#include "win32/kernel.h"

ReplyEvent *ReplyEventCreate() {
  ReplyEvent *event = static_cast<ReplyEvent *>(calloc(1, sizeof(ReplyEvent)));
  if (!event) return nullptr;
  event->handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!event->handle) {
    free(event);
    return nullptr;
  }
  return event;
}

int ReplyEventClose(ReplyEvent *event) {
  if (!event) return -1;
  if (event->handle) CloseHandle(event->handle);
  free(event);
  return 0;
}

int ReplyEventReset(ReplyEvent *event) {
  if (!event || !event->handle) return -1;
  return ResetEvent(event->handle) ? 0 : -1;
}

int ReplyEventSet(ReplyEvent *event) {
  if (!event || !event->handle) return -1;
  return SetEvent(event->handle) ? 0 : -1;
}

int ReplyEventWait(ReplyEvent *event, DWORD timeoutMs) {
  if (!event) return -2;
  if (!event->handle) return -1;
  if (WaitForSingleObject(event->handle, timeoutMs) != WAIT_OBJECT_0) return -1;
  ResetEvent(event->handle);
  return 0;
}
