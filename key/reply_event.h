// The manual-reset event through which the reply receiver wakes the thread waiting for a reply.
#pragma once
#include "win32/types.h"

struct ReplyEvent {
  HANDLE handle;
};

// Non-signalled event, or null when it cannot be created.
ReplyEvent *ReplyEventCreate();
// Closes the event and releases the holder; -1 without a holder.
int ReplyEventClose(ReplyEvent *event);
// 0, or -1 on failure or without a holder.
int ReplyEventReset(ReplyEvent *event);
int ReplyEventSet(ReplyEvent *event);
// 0 when signalled (the event is reset again), -1 on time-out or failure, -2 without a holder.
int ReplyEventWait(ReplyEvent *event, DWORD timeoutMs);
