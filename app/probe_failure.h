// Why the one key attached could not be probed, in words its owner can act on. The worker
// publishes the cause and the status text; the dialog and the console show it and offer no
// update until a later probe succeeds.
#pragma once

enum ProbeFailure {
  PROBE_SUCCEEDED = 0,
  PROBE_NO_PERMISSION = 1,  // the user may not open the port's device node
  PROBE_PORT_BUSY = 2,      // another program holds the port
  PROBE_NO_ANSWER = 3,      // the port opened but the key did not answer
  PROBE_NOT_A_PORT = 4,     // the device node is no serial device
  PROBE_OPEN_FAILED = 5,    // any other reason the port could not be opened
};

// A failed probe is tried again this often while the key stays attached, so a user who fixes
// the cause goes on without plugging the key in again.
#define PROBE_RETRY_MS 2000

#define PROBE_TEXT_SIZE 300

struct ProbeFailureReport {
  int failure;  // a ProbeFailure
  int comPort;
  const char *devicePath;  // may be null or empty
  const char *holder;      // the program holding a busy port; may be null or empty
  int hostError;           // the host's error number, 0 when none
  unsigned win32Error;
  // When no holder is known: a service that holds such ports and runs; may be null or empty.
  const char *likelyHolder;
  const char *hostText;  // the system's own words for win32Error; may be null or empty
};

struct ProbeFailureTexts {
  char status[PROBE_TEXT_SIZE];  // short enough for the dialog's status line
  char detail[PROBE_TEXT_SIZE];  // the list's line: the cause and how to fix it
  char log[PROBE_TEXT_SIZE];     // the log file's line, with the error numbers
};

// The words of which platform: its own terms for the fix (a device rule and root on Linux, none
// of that on Windows). The log's line is the same in both.
#define PROBE_WORDS_LINUX 0
#define PROBE_WORDS_WINDOWS 1
#define PROBE_WORDS_COUNT 2
int ProbeWordsOfThisHost();

// In this host's words. 0, or -1 when an argument is null or the failure is PROBE_SUCCEEDED.
// Texts are cut to fit.
int DescribeProbeFailure(const ProbeFailureReport *report, ProbeFailureTexts *texts);
// In the words given; -1 also for words that are none of the above.
int DescribeProbeFailureIn(const ProbeFailureReport *report, int words, ProbeFailureTexts *texts);
