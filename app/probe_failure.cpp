#include "app/probe_failure.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "language/catalogue.h"
#include "win32/shell.h"

namespace {

bool Empty(const char *text) { return text == nullptr || text[0] == '\0'; }

// What the user reads, in each platform's own terms: the Linux column names the device rule,
// root and the services that take such ports; the Windows column none of them, since Windows
// refuses a held port without naming its holder and a user cannot "run as root". Placeholders:
// {port} ("COM 3", with the device node where known), {holder}, {likely} (a service that takes
// such ports and runs), {text} (the system's words for the error), {error} (its number).
struct Words {
  const char *status;  // short enough for the dialog's status line
  const char *detail;  // the list's line: the cause and how to fix it
};

enum WordsRow {
  ROW_NO_PERMISSION,
  ROW_BUSY_HIDDEN,        // held by a program this user cannot see, and no known service runs
  ROW_BUSY_LIKELY_MM,     // ... and ModemManager runs
  ROW_BUSY_LIKELY_OTHER,  // ... and another known service runs
  ROW_BUSY_BY_MM,         // held by ModemManager, seen
  ROW_BUSY_BY_NAMED,      // held by a program seen by its name
  ROW_NO_ANSWER,
  ROW_NOT_A_PORT,
  ROW_OPEN_FAILED,           // any other reason, with its number
  ROW_OPEN_FAILED_IN_WORDS,  // ... and the system's words for it
};

#define RETRY " The key is tried again every 2 seconds."
#define INSTALL_DRIVER "sudo vurova2 /InstallDriver"
#define RULE_EFFECT "it writes the rule that makes ModemManager leave the key alone"
#define CLOSE_IT_ON_WINDOWS                                                                                       \
  N_("Another program uses {port}, such as a terminal program or another copy of this updater. Close it and the " \
     "key is used." RETRY)

const Words kWords[][PROBE_WORDS_COUNT] = {
    // ROW_NO_PERMISSION
    {{N_("No permission for {port}: run as root with /InstallDriver"),
      N_("This user may not open {port}. Run this program once as root with /InstallDriver (it gives the logged-in "
         "user the key), or join the dialout group and log in again." RETRY)},
     {N_("Windows refused {port}: plug the key in again"),
      N_("Windows refused this user access to {port}. Unplug the key and plug it in again; if that does not help, "
         "restart Windows." RETRY)}},
    // ROW_BUSY_HIDDEN
    {{N_("Another program holds {port}: run " INSTALL_DRIVER),
      N_("A program this user cannot see holds {port}. If it is ModemManager, run " INSTALL_DRIVER " once: " RULE_EFFECT
         ". Otherwise close it as root." RETRY)},
     {N_("Another program uses {port}: close it to go on"), CLOSE_IT_ON_WINDOWS}},
    // ROW_BUSY_LIKELY_MM
    {{N_("ModemManager likely holds {port}: run " INSTALL_DRIVER),
      N_("Another program holds {port}, likely ModemManager, which runs as root. Run " INSTALL_DRIVER
         " once: " RULE_EFFECT "." RETRY)},
     {N_("Another program uses {port}: close it to go on"), CLOSE_IT_ON_WINDOWS}},
    // ROW_BUSY_LIKELY_OTHER
    {{N_("{likely} likely holds {port}: stop it as root to go on"),
      N_("Another program holds {port}, likely {likely}, which runs as another user. Stop it as root if it is not "
         "needed. If ModemManager holds it, " INSTALL_DRIVER " makes it leave the key alone." RETRY)},
     {N_("Another program uses {port}: close it to go on"), CLOSE_IT_ON_WINDOWS}},
    // ROW_BUSY_BY_MM: it takes every new modem-like port; the device rule tells it to leave the key alone.
    {{N_("ModemManager holds {port}: run as root with /InstallDriver"),
      N_("ModemManager holds {port}. Run this program once as root with /InstallDriver: it tells ModemManager to "
         "leave the key alone." RETRY)},
     {N_("{holder} holds {port}: close it to go on"), N_("{holder} holds {port}. Close it." RETRY)}},
    // ROW_BUSY_BY_NAMED
    {{N_("{holder} holds {port}: close it to go on"), N_("{holder} holds {port}. Close it." RETRY)},
     {N_("{holder} holds {port}: close it to go on"), N_("{holder} holds {port}. Close it." RETRY)}},
    // ROW_NO_ANSWER
    {{N_("The key on {port} does not answer: plug it in again"),
      N_("The key on {port} does not answer. Unplug it and plug it in again." RETRY)},
     {N_("The key on {port} does not answer: plug it in again"),
      N_("The key on {port} does not answer. Unplug it and plug it in again." RETRY)}},
    // ROW_NOT_A_PORT
    {{N_("{port} is not a serial device"), N_("{port} is not a serial device, so it cannot be the key." RETRY)},
     {N_("{port} is not a serial device"), N_("{port} is not a serial device, so it cannot be the key." RETRY)}},
    // ROW_OPEN_FAILED
    {{N_("{port} cannot be opened (error {error})"), N_("{port} cannot be opened (error {error})." RETRY)},
     {N_("{port} cannot be opened (error {error})"), N_("{port} cannot be opened (error {error})." RETRY)}},
    // ROW_OPEN_FAILED_IN_WORDS
    {{N_("{port} cannot be opened: {text} (error {error})"),
      N_("{port} cannot be opened: {text} (error {error})." RETRY)},
     {N_("{port} cannot be opened: {text} (error {error})"),
      N_("{port} cannot be opened: {text} (error {error})." RETRY)}},
};

WordsRow RowOf(const ProbeFailureReport &report) {
  switch (report.failure) {
    case PROBE_NO_PERMISSION: return ROW_NO_PERMISSION;
    case PROBE_PORT_BUSY:
      // A holder that is seen is named, whatever else runs.
      if (!Empty(report.holder)) return strcmp(report.holder, "ModemManager") == 0 ? ROW_BUSY_BY_MM : ROW_BUSY_BY_NAMED;
      if (Empty(report.likelyHolder)) return ROW_BUSY_HIDDEN;
      return strcmp(report.likelyHolder, "ModemManager") == 0 ? ROW_BUSY_LIKELY_MM : ROW_BUSY_LIKELY_OTHER;
    case PROBE_NO_ANSWER: return ROW_NO_ANSWER;
    case PROBE_NOT_A_PORT: return ROW_NOT_A_PORT;
    default: return Empty(report.hostText) ? ROW_OPEN_FAILED : ROW_OPEN_FAILED_IN_WORDS;
  }
}

// The template with its placeholders filled in; names are cut so that a long one shortens the
// line rather than pushing its advice out of it, and the whole is cut at the field's size.
void Fill(char *field, const char *pattern, const ProbeFailureReport &report, const char *port) {
  std::string out;
  for (const char *walk = pattern; *walk != '\0'; ++walk) {
    const char *end = *walk == '{' ? std::strchr(walk, '}') : nullptr;
    if (end == nullptr) {
      out += *walk;
      continue;
    }
    std::string name(walk + 1, end);
    if (name == "port") {
      out += port;
    } else if (name == "holder") {
      out += std::string(report.holder != nullptr ? report.holder : "").substr(0, 60);
    } else if (name == "likely") {
      out += std::string(report.likelyHolder != nullptr ? report.likelyHolder : "").substr(0, 60);
    } else if (name == "text") {
      out += std::string(report.hostText != nullptr ? report.hostText : "").substr(0, 120);
    } else if (name == "error") {
      out += std::to_string(report.win32Error);
    }
    walk = end;
  }
  snprintf(field, PROBE_TEXT_SIZE, "%s", out.c_str());
}

const char *CauseOf(int failure) {
  switch (failure) {
    case PROBE_NO_PERMISSION: return "permission denied";
    case PROBE_PORT_BUSY: return "port busy";
    case PROBE_NO_ANSWER: return "the key does not answer";
    case PROBE_NOT_A_PORT: return "not a serial device";
    default: return "cannot be opened";
  }
}

}  // namespace

int ProbeWordsOfThisHost() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT ? PROBE_WORDS_WINDOWS
                                                                                  : PROBE_WORDS_LINUX;
}

int DescribeProbeFailureIn(const ProbeFailureReport *report, int words, ProbeFailureTexts *texts) {
  if (report == nullptr || texts == nullptr || report->failure == PROBE_SUCCEEDED) return -1;
  if (words < 0 || words >= PROBE_WORDS_COUNT) return -1;
  char port[240];
  if (Empty(report->devicePath))
    snprintf(port, sizeof port, "COM %d", report->comPort);
  else
    snprintf(port, sizeof port, "COM %d (%.200s)", report->comPort, report->devicePath);
  const Words &chosen = kWords[RowOf(*report)][words];
  Fill(texts->status, chosen.status, *report, port);
  Fill(texts->detail, chosen.detail, *report, port);
  // The log's line is for support and stays the same on every platform.
  char holder[100] = "";
  if (!Empty(report->holder))
    snprintf(holder, sizeof holder, ", held by %.60s", report->holder);
  else if (report->failure == PROBE_PORT_BUSY && !Empty(report->likelyHolder))
    snprintf(holder, sizeof holder, ", holder hidden, %.60s runs", report->likelyHolder);
  else if (report->failure == PROBE_PORT_BUSY)
    snprintf(holder, sizeof holder, ", holder hidden");
  std::string log = std::string("Key on ") + port + " not probed: " + CauseOf(report->failure) + " (error " +
                    std::to_string(report->win32Error) + ", host error " + std::to_string(report->hostError) + holder +
                    ")";
  snprintf(texts->log, PROBE_TEXT_SIZE, "%s", log.c_str());
  return 0;
}

int DescribeProbeFailure(const ProbeFailureReport *report, ProbeFailureTexts *texts) {
  return DescribeProbeFailureIn(report, ProbeWordsOfThisHost(), texts);
}
