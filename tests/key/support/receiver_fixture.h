// A connection record built for feeding bytes straight into the reply receiver (no port).
#pragma once
#include <cstdlib>
#include <string>

#include "key/key.h"
#include "win32/kernel.h"

namespace keytest {

struct ReceiverConnection {
  KeyConnection *connection;

  ReceiverConnection() {
    connection = static_cast<KeyConnection *>(calloc(1, sizeof(KeyConnection)));
    connection->replyEvent = ReplyEventCreate();
  }
  ~ReceiverConnection() {
    ReplyEventClose(connection->replyEvent);
    free(connection);
  }
  ReceiverConnection(const ReceiverConnection &) = delete;
  ReceiverConnection &operator=(const ReceiverConnection &) = delete;

  KeyConnection *operator->() { return connection; }
  void feed(const std::string &bytes) { KeyReceive(bytes.data(), static_cast<int>(bytes.size()), connection); }
  // Whether a line woke the waiter since the last call (and consume the wake-up).
  bool woken() { return ReplyEventWait(connection->replyEvent, 0) == 0; }
  LONG flags() const { return connection->replyFlags; }
  LONG responses() const { return connection->responseFlags; }
};

}  // namespace keytest
