// What the update worker knows of the key, for the dialog and the console: one snapshot a reader
// takes whole. The process-wide values keep their names (app/published_values.h) and are written
// only through the calls here, under one lock, so no reader sees one key's count with another's
// versions; the change a front end acts on is decided here, once for both.
#pragma once

#define KEY_VIEW_TEXT_SIZE 1000

struct KeyView {
  int count;            // keys attached (only the chosen one counts when one is chosen)
  int comPort;          // the key's COM number; 0 while none is known (-2 before the first poll)
  int probeFailure;     // a ProbeFailure (app/probe_failure.h), 0 when the key answered
  int probeFailSerial;  // counts the changes of probeFailText
  int appVersion;       // the key's application version word and type, from its last answer
  int appType;
  char bootloaderText[KEY_VIEW_TEXT_SIZE];  // "Bootloader version 1.32"
  char firmwareText[KEY_VIEW_TEXT_SIZE];    // "RUV Ivure Raravazo version 1.44"
  char probeFailText[KEY_VIEW_TEXT_SIZE];   // the status text that says why the key cannot be used
};

// Copies the whole view. 0, or -1 when view is null.
int TakeKeyView(KeyView *view);

// The worker's writes. The key's versions and their texts, from its last answer:
void PublishKeyVersionsOf(int appVersion, int appType, const char *bootloaderText, const char *firmwareText);
// The keys counted, the key's port and why it cannot be used (0: it answered); a text not null
// replaces the failure's status text and counts as a change of it.
void PublishKeyPresence(int count, int comPort, int probeFailure, const char *probeFailText);
// A poll that probed nothing: the count alone (a count other than one clears the probe failure).
void PublishKeyCount(int count);
// Before the first poll: no count and no port yet.
void ResetKeyView();

// What a front end last acted on.
struct KeyViewShown {
  int count = -1;  // -1: nothing shown yet
  int probeFailure = 0;
  int probeFailSerial = 0;
};

enum KeyViewChange {
  KEY_VIEW_UNCHANGED = 0,
  // One key is counted but its probe has not ended: nothing can be shown or offered for it yet.
  // What was shown is forgotten, so the key's situation is shown as soon as it is known.
  KEY_VIEW_NOT_PROBED,
  // Another count, or the one key's probe failure (or its text) changed: shown is updated, and the
  // front end shows the situation for shown->count and shown->probeFailure.
  KEY_VIEW_CHANGED,
};

// Compares the view with what was shown. A KeyViewChange; KEY_VIEW_UNCHANGED for a null argument.
int CompareKeyView(const KeyView *view, KeyViewShown *shown);
