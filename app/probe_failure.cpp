#include "app/probe_failure.h"

#include <cstdio>
#include <cstring>

namespace {

bool Empty(const char *text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

int DescribeProbeFailure(const ProbeFailureReport *report, char *statusText, int statusSize, char *logText,
                         int logSize) {
  if (report == nullptr || statusText == nullptr || logText == nullptr || statusSize <= 0 || logSize <= 0 ||
      report->failure == PROBE_SUCCEEDED) {
    return -1;
  }
  char port[240];
  if (Empty(report->devicePath)) snprintf(port, sizeof port, "COM %d", report->comPort);
  else snprintf(port, sizeof port, "COM %d (%.200s)", report->comPort, report->devicePath);
  size_t status = static_cast<size_t>(statusSize);
  size_t log = static_cast<size_t>(logSize);
  const char *cause = "";
  switch (report->failure) {
    case PROBE_NO_PERMISSION:
      snprintf(statusText, status,
               "No permission to open %s. Run this program once as root with /InstallDriver, or join the dialout "
               "group.",
               port);
      cause = "permission denied";
      break;
    case PROBE_PORT_BUSY:
      if (Empty(report->holder)) {
        snprintf(statusText, status, "%s is in use by another program. Close that program to go on.", port);
      } else if (strcmp(report->holder, "ModemManager") == 0) {
        // It takes every new modem-like port; the driver rule tells it to leave the key alone.
        snprintf(statusText, status,
                 "%s is in use by ModemManager. Run this program once as root with /InstallDriver to keep it away.",
                 port);
      } else {
        snprintf(statusText, status, "%s is in use by %.60s. Close %.60s to go on.", port, report->holder,
                 report->holder);
      }
      cause = "port busy";
      break;
    case PROBE_NO_ANSWER:
      snprintf(statusText, status, "The key on %s does not answer. Unplug it and plug it in again.", port);
      cause = "the key does not answer";
      break;
    case PROBE_NOT_A_PORT:
      snprintf(statusText, status, "%s is not a serial device.", port);
      cause = "not a serial device";
      break;
    default:
      snprintf(statusText, status, "%s cannot be opened (error %u).", port, report->win32Error);
      cause = "cannot be opened";
      break;
  }
  char holder[100] = "";
  if (!Empty(report->holder)) snprintf(holder, sizeof holder, ", held by %.60s", report->holder);
  snprintf(logText, log, "Key on %s not probed: %s (error %u, host error %d%s)", port, cause, report->win32Error,
           report->hostError, holder);
  return 0;
}
