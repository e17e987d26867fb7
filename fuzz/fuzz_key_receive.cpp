// Whatever bytes a key sends, in whatever blocks: the receiver must neither overrun its line
// buffer nor report a status the bytes did not contain.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "key/challenge_parser.h"
#include "key/key_connection.h"
#include "key/key_receiver.h"

namespace {

// Whether `needle` occurs in the input.
bool Contains(const uint8_t *data, size_t size, const char *needle) {
  size_t n = strlen(needle);
  for (size_t i = 0; i + n <= size; ++i) {
    if (memcmp(data + i, needle, n) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  KeyConnection *connection = static_cast<KeyConnection *>(calloc(1, sizeof(KeyConnection)));
  connection->replyEvent = ReplyEventCreate();
  // The first byte picks the block size, so lines are split at varying places.
  size_t block = size ? (data[0] % 64) + 1 : 1;
  for (size_t offset = 1; offset < size; offset += block) {
    size_t length = size - offset < block ? size - offset : block;
    KeyReceive(reinterpret_cast<const char *>(data + offset), static_cast<int>(length), connection);
    if (connection->lineLength > 298 || connection->lineBuffer[298] || connection->lineBuffer[299]) {
      abort();
    }
  }
  // A success bit needs its status text in the input (line feeds are skipped inside lines).
  uint8_t *text = static_cast<uint8_t *>(malloc(size + 1));
  size_t textSize = 0;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] != '\n') text[textSize++] = data[i];
  }
  if ((connection->replyFlags & REPLY_FLASH_OK) && !Contains(text, textSize, "p O")) abort();
  if ((connection->replyFlags & REPLY_BOOTLOADER_OK) && !Contains(text, textSize, "b O")) abort();
  if ((connection->replyFlags & REPLY_REBOOT_OK) && !Contains(text, textSize, "B O")) abort();
  if ((connection->responseFlags & RESPONSE_OK) && !Contains(text, textSize, "] O")) abort();
  free(text);
  // The challenge parser on its own, with the input as one line.
  char line[400];
  size_t n = size < sizeof(line) - 1 ? size : sizeof(line) - 1;
  memcpy(line, data, n);
  line[n] = '\0';
  uint32_t word = 0, seed = 0;
  ParseChallenge(line, &word, &seed);
  ReplyEventClose(connection->replyEvent);
  free(connection);
  return 0;
}
