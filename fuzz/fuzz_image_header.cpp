// Any image the update is handed, against any key: the header checks decide, so "Update complete"
// is reported only for an image whose major version matches the key's bootloader and whose
// application type may be written, and only for a key that then runs it (or another type); the
// flash command carries exactly the image's bytes.
// The key's side (sending, replies, the port, pauses) is played here without any I/O.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "key/key_connection.h"
#include "key/key_exchange.h"
#include "key/key_log.h"
#include "key/key_port.h"
#include "key/reenumeration.h"
#include "key/sleep_ms.h"
#include "key/update_sequence.h"

namespace {

struct PlayedKey {
  uint32_t bootloaderVersion = 0;
  int32_t appType = 0;   // what the key runs before it is asked into its bootloader
  uint8_t failures = 0;  // bit n: the n-th reply does not come
  int replies = 0;
  bool inBootloader = false;
  std::string sent;  // every byte written to the key
  bool done = false;
};
PlayedKey g_key;
KeyPort g_port;

}  // namespace

int KeySend(KeyPort *, const void *bytes, int length) {
  g_key.sent.append(static_cast<const char *>(bytes), static_cast<size_t>(length));
  return 0;
}

int KeyWaitReply(KeyConnection *connection, char letter, DWORD) {
  int reply = g_key.replies++;
  if (reply < 8 && (g_key.failures >> reply) & 1) return KEY_ERR_TIMEOUT;
  if (letter == 'b') g_key.inBootloader = true;
  if (letter == 'B') g_key.inBootloader = false;
  if (letter == 'v') {
    KeyFieldSet(connection->bootloaderVersion, static_cast<int32_t>(g_key.bootloaderVersion));
    KeyFieldSet(connection->appType, g_key.inBootloader ? KEY_APP_TYPE_BOOTLOADER : g_key.appType);
  }
  return 0;
}

void KeyReport(KeyConnection *, uint32_t event, const char *text) {
  if (text == nullptr) abort();
  if (event == KEY_EVT_DONE) g_key.done = true;
}

KeyPort *KeyPortOpen(int, KeyReceiverFn, KeyConnection *) { return &g_port; }
void KeyPortClose(KeyPort *) {}
void SleepMs(uint32_t) {}
void KeyLog(const char *, ...) {}
int WaitForReenumeration(KeyConnection *) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Four bytes of key behaviour, then the image.
  if (size < 4) return 0;
  g_key = PlayedKey();
  g_key.bootloaderVersion = uint32_t{data[0]} | (uint32_t{data[1]} << 8);
  g_key.appType = data[2] & 0x80 ? KEY_APP_TYPE_BOOTLOADER : data[2];
  g_key.failures = data[3];
  const uint8_t *bytes = data + 4;
  uint32_t length = static_cast<uint32_t>(size - 4);
  // An exact-size copy, so reading past the image is caught.
  uint8_t *image = static_cast<uint8_t *>(malloc(length ? length : 1));
  memcpy(image, bytes, length);

  KeyConnection *connection = static_cast<KeyConnection *>(calloc(1, sizeof(KeyConnection)));
  connection->port = &g_port;
  connection->options = data[3] & 0x80 ? KEY_OPT_REOPEN : 0;
  int result = KeyUpdateFirmware(connection, image, length);

  if ((result == 0) != g_key.done) abort();
  if (g_key.done) {
    if (length < 10) abort();
    uint32_t version = image[6] | (image[7] << 8), type = image[8] | (image[9] << 8);
    if (((version >> 12) & 7) != ((g_key.bootloaderVersion >> 12) & 7)) abort();
    static const uint32_t kWritable[] = {2, 3, 4, 5, 16, 128, 129};
    bool writable = false;
    for (uint32_t t : kWritable) writable = writable || t == type;
    if (!writable) abort();
    // ... and for a key that answered after its restart out of its bootloader, at the image's
    // version when it runs the image's type.
    int32_t typeAfter = KeyFieldGet(connection->appType);
    uint32_t versionAfter = static_cast<uint32_t>(KeyFieldGet(connection->appVersion)) & 0xFFFF;
    if (typeAfter == KEY_APP_TYPE_BOOTLOADER) abort();
    if (static_cast<uint32_t>(typeAfter) == type && versionAfter != version) abort();
    // The 'p' command: the letter, two upper-case digits per byte, CR.
    std::string expected = "p";
    static const char kDigits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < length; ++i) {
      expected += kDigits[image[i] >> 4];
      expected += kDigits[image[i] & 15];
    }
    expected += '\r';
    if (g_key.sent.find(expected) == std::string::npos) abort();
  }
  if (length < 10 && g_key.sent.find('p') != std::string::npos) abort();
  free(connection);
  free(image);
  return 0;
}
