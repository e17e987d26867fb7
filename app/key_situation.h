// What the user is shown for the key situation the update worker publishes: one decision shared
// by the main dialog and the console, so both offer an update in exactly the same cases.
#pragma once
#include "app/key_view.h"
#include "language/catalogue.h"

// Colours of the status line.
#define STATUS_NORMAL 0
#define STATUS_OK 1
#define STATUS_ERROR 2

enum KeySituation {
  KEY_SITUATION_NONE = 0,       // no count published yet (negative)
  KEY_SITUATION_NO_KEY,         // count 0
  KEY_SITUATION_SEVERAL_KEYS,   // count above 1
  KEY_SITUATION_UP_TO_DATE,     // one key, running the image's version and type
  KEY_SITUATION_UPDATABLE,      // one key of the image's type, another version (older or newer)
  KEY_SITUATION_OTHER_TYPE,     // one key of another application type
  KEY_SITUATION_PROBE_FAILED,   // one key that could not be probed (no values of it are known)
  KEY_SITUATION_IN_BOOTLOADER,  // one key left in its bootloader by an update cut short
};

#define SITUATION_TEXT_SIZE 300
#define SITUATION_LIST_LINES 3

// For KEY_SITUATION_NONE only the Start button and the firmware alert apply; every text is
// empty and the fields holding them stay as they are.
struct KeySituationView {
  int situation;  // a KeySituation
  char connectionText[SITUATION_TEXT_SIZE];
  // One key: the bootloader and firmware fields show the published texts; else they are blanked.
  bool keyTextsShown;
  char statusText[SITUATION_TEXT_SIZE];
  int statusColor;     // STATUS_NORMAL or STATUS_ERROR
  bool firmwareAlert;  // the firmware field white on red
  char startButtonText[SITUATION_TEXT_SIZE];
  bool startEnabled;  // only for KEY_SITUATION_UPDATABLE and KEY_SITUATION_IN_BOOTLOADER
  // Logged to the list, in order, when the situation is shown.
  int listLineCount;
  char listLines[SITUATION_LIST_LINES][SITUATION_TEXT_SIZE];
};

// Fills the view from the published count, COM port, probe failure (a ProbeFailure, with its
// status text), key application version and type, and the carried image's version and type.
// 0, or -1 when view is null.
int DescribeKeySituation(int keyCount, int comPort, int probeFailure, const char *probeFailText, int keyAppVersion,
                         int keyAppType, int imageVersion, int imageAppType, KeySituationView *view);
// The same for a snapshot of the key's view and what was taken as shown of it (CompareKeyView):
// what the dialog and the console show after a change. 0, or -1 for a null argument.
int DescribeKeyViewSituation(const KeyView *key, const KeyViewShown *shown, int imageVersion, int imageAppType,
                             KeySituationView *view);

// Status texts of an update the user started.
#define UPDATE_COMPLETED_TEXT N_("Update completed!!")
// "Upgrading key to ver %d.%d " with the image's major and minor. 0, or -1 when buffer is null
// or bufferSize is not positive; the text is cut to bufferSize - 1 characters.
int FormatUpgradingText(int imageVersion, char *buffer, int bufferSize);
// "Update failed - %s" with the reason (a null reason counts as empty). 0, or -1 as above.
int FormatUpdateFailedText(const char *failReason, char *buffer, int bufferSize);

// What a user is told once after a failed run that may have left the key in its bootloader: the
// common start, then the dialog's or the console's way to repair it.
#define KEY_MAY_BE_IN_BOOTLOADER_CAPTION N_("Keep the key plugged in")
#define KEY_MAY_BE_IN_BOOTLOADER_TEXT                                                                 \
  N_("The update stopped after the key began to take the new firmware, so the key may now be in its " \
     "bootloader. Do not unplug it")
#define KEY_REPAIR_BY_DIALOG_TEXT N_(": click 'Start Update' to repair it.")
#define KEY_REPAIR_BY_CONSOLE_TEXT N_(": run vurova2-console again to repair it.")

// The status line's notice that the log file cannot be written (the list names the file):
// "The log file cannot be written (error %u); the update works without it." 0, or -1 as above.
int FormatLogFileFailedText(unsigned error, char *buffer, int bufferSize);
