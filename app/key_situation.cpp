/*
 * Turns the key state the worker publishes into what a front end shows: the connection and status
 * texts, the status colour, up to three list lines, and the Start button's text and state.
 * Situation ranks the inputs in a fixed order: count, then probe failure, then bootloader, type
 * and version. DescribeKeySituation clears the view and fills only what that situation needs, with
 * every text cut at SITUATION_TEXT_SIZE. DescribeKeyViewSituation feeds it from a KeyView snapshot
 * and the KeyViewShown that CompareKeyView updated. The Format functions write single status lines
 * into caller buffers.
 */
#include "app/key_situation.h"
#include "language/catalogue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/product_texts.h"
#include "key/key_protocol.h"
#include "key/versions.h"

namespace {

void SetText(char *field, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The field must hold SITUATION_TEXT_SIZE bytes; vsnprintf cuts longer text and still ends it with
// a terminator.
void SetText(char *field, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(field, SITUATION_TEXT_SIZE, format, arguments);
  va_end(arguments);
}

void AddListLine(KeySituationView *view, const char *format, ...) __attribute__((format(printf, 2, 3)));
void AddListLine(KeySituationView *view, const char *format, ...) {
  // Lines past SITUATION_LIST_LINES are dropped, not written; no case below adds more than three.
  if (view->listLineCount >= SITUATION_LIST_LINES) return;
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(view->listLines[view->listLineCount++], SITUATION_TEXT_SIZE, format, arguments);
  va_end(arguments);
}

// The order of the tests sets precedence. Two keys with a probe failure give SEVERAL_KEYS. One
// answering key of the bootloader type, with an image of another type, gives IN_BOOTLOADER rather
// than OTHER_TYPE.
int Situation(int keyCount, int probeFailure, int keyAppVersion, int keyAppType, int imageVersion, int imageAppType) {
  if (keyCount < 0) return KEY_SITUATION_NONE;
  if (keyCount == 0) return KEY_SITUATION_NO_KEY;
  if (keyCount > 1) return KEY_SITUATION_SEVERAL_KEYS;
  if (probeFailure != 0) return KEY_SITUATION_PROBE_FAILED;
  // A key runs its bootloader as an application only when an update did not finish; the update
  // sequence writes such a key's firmware at once.
  if (keyAppType == KEY_APP_TYPE_BOOTLOADER && imageAppType != KEY_APP_TYPE_BOOTLOADER) {
    return KEY_SITUATION_IN_BOOTLOADER;
  }
  // A bootloader key with a bootloader image gets past the test above and reaches the version
  // comparison below.
  if (keyAppType != imageAppType) return KEY_SITUATION_OTHER_TYPE;
  // Any other version of the same type is offered, a newer key's too: the image is what this
  // utility stands for.
  return keyAppVersion == imageVersion ? KEY_SITUATION_UP_TO_DATE : KEY_SITUATION_UPDATABLE;
}

}  // namespace

int DescribeKeySituation(int keyCount, int comPort, int probeFailure, const char *probeFailText, int keyAppVersion,
                         int keyAppType, int imageVersion, int imageAppType, KeySituationView *view) {
  if (view == nullptr) return -1;
  // Zeroing leaves every text empty, both flags false and no list lines, so KEY_SITUATION_NONE
  // needs no code in the switch.
  memset(view, 0, sizeof *view);
  view->situation = Situation(keyCount, probeFailure, keyAppVersion, keyAppType, imageVersion, imageAppType);
  view->statusColor = STATUS_NORMAL;
  // Only these two situations get an enabled "Start Update"; every other one, NONE included, gets
  // a disabled "Not Ready".
  bool updatable = view->situation == KEY_SITUATION_UPDATABLE || view->situation == KEY_SITUATION_IN_BOOTLOADER;
  SetText(view->startButtonText, "%s", updatable ? N_("Start Update") : N_("Not Ready"));
  view->startEnabled = updatable;
  switch (view->situation) {
    case KEY_SITUATION_NONE: break;
    case KEY_SITUATION_NO_KEY:
      SetText(view->connectionText, "No VUDire Keys are connected.  ");
      SetText(view->statusText, "Please connect one VUDire Key");
      break;
    case KEY_SITUATION_SEVERAL_KEYS:
      SetText(view->connectionText, "%s", " ");
      SetText(view->statusText, "More than one VUDire Key is connected.  Connect only one!!!");
      view->statusColor = STATUS_ERROR;
      AddListLine(view, "%s", " ");
      // With three keys this line reads "3 VUDire Keys are connected."
      AddListLine(view, "%d VUDire Keys are connected.", keyCount);
      AddListLine(view, "Connect only one VUDire Key at a time.");
      break;
    case KEY_SITUATION_PROBE_FAILED:
      // The worker has logged the cause when it changed; nothing of the key itself is known.
      SetText(view->connectionText, "COM %d", comPort);
      // A null failure text gives an empty status line, so %s is never handed a null.
      SetText(view->statusText, "%s", probeFailText != nullptr ? probeFailText : "");
      view->statusColor = STATUS_ERROR;
      break;
    // Only the four one-key situations get here: UP_TO_DATE, IN_BOOTLOADER, UPDATABLE and
    // OTHER_TYPE.
    default:  // one key
      view->keyTextsShown = true;
      SetText(view->connectionText, "COM %d", comPort);
      AddListLine(view, "%s", " ");
      AddListLine(view, "%s connected on COM %d", KEY_PRODUCT_NAME, comPort);
      if (view->situation == KEY_SITUATION_UP_TO_DATE) {
        SetText(view->statusText, "%s already up-to-date.  Insert another key to update.", KEY_PRODUCT_NAME);
        AddListLine(view, "%s already up-to-date.  Insert another key to upgrade.", KEY_PRODUCT_NAME);
      } else if (view->situation == KEY_SITUATION_IN_BOOTLOADER) {
        // The firmware field shows the bootloader's version; the status line is a line long.
        SetText(view->statusText,
                "An earlier update did not finish: click 'Start Update' to restore the key's firmware.");
        AddListLine(view,
                    "The key is in its bootloader: an earlier update did not finish. Click 'Start Update' to "
                    "restore its firmware.");
      } else if (updatable) {
        SetText(view->statusText, "Click 'Start Update' to begin.");
        AddListLine(view, "Click 'Start Update' to update firmware.");
      } else {
        // Only OTHER_TYPE reaches this branch, so it alone sets the firmware alert.
        view->firmwareAlert = true;
        SetText(view->statusText, "%s cannot be updated.  Please contact Tech Support.", KEY_PRODUCT_NAME);
        // The status text, already formatted, is copied as the list line, so the two read the
        // same.
        AddListLine(view, "%s", view->statusText);
      }
      break;
  }
  return 0;
}

int FormatUpgradingText(int imageVersion, char *buffer, int bufferSize) {
  if (buffer == nullptr || bufferSize <= 0) return -1;
  int major = 0, minor = 0, eng = 0;
  // Only major and minor go into the text; the third part is read and then dropped.
  SplitVersion(static_cast<uint32_t>(imageVersion), &major, &minor, &eng);
  snprintf(buffer, static_cast<size_t>(bufferSize), N_("Upgrading key to ver %d.%d "), major, minor);
  return 0;
}

int FormatUpdateFailedText(const char *failReason, char *buffer, int bufferSize) {
  if (buffer == nullptr || bufferSize <= 0) return -1;
  // A null reason gives "Update failed - " with nothing after it.
  snprintf(buffer, static_cast<size_t>(bufferSize), N_("Update failed - %s"), failReason != nullptr ? failReason : "");
  return 0;
}

int FormatLogFileFailedText(unsigned error, char *buffer, int bufferSize) {
  if (buffer == nullptr || bufferSize <= 0) return -1;
  snprintf(buffer, static_cast<size_t>(bufferSize),
           N_("The log file cannot be written (error %u); the update works without it."), error);
  return 0;
}

int DescribeKeyViewSituation(const KeyView *key, const KeyViewShown *shown, int imageVersion, int imageAppType,
                             KeySituationView *view) {
  if (key == nullptr || shown == nullptr || view == nullptr) return -1;
  // Count and probe failure come from shown, not from the snapshot, so the situation matches what
  // CompareKeyView last reported. Port, versions and failure text come from the snapshot.
  return DescribeKeySituation(shown->count, key->comPort, shown->probeFailure, key->probeFailText, key->appVersion,
                              key->appType, imageVersion, imageAppType, view);
}
