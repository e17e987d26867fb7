#include "app/probe_failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool Empty(const char *text) { return text == nullptr || text[0] == '\0'; }

#define RETRY_NOTE "The key is tried again every 2 seconds."
#define INSTALL_DRIVER_COMMAND "sudo vurova2 /InstallDriver"
#define INSTALL_DRIVER_EFFECT "it writes the rule that makes ModemManager leave the key alone"

// Texts are cut at their field's size: a long device path or program name shortens the line.
void Put(char *field, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Put(char *field, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(field, PROBE_TEXT_SIZE, format, arguments);
  va_end(arguments);
}

}  // namespace

int DescribeProbeFailure(const ProbeFailureReport *report, ProbeFailureTexts *texts) {
  if (report == nullptr || texts == nullptr || report->failure == PROBE_SUCCEEDED) return -1;
  char port[240];
  if (Empty(report->devicePath))
    snprintf(port, sizeof port, "COM %d", report->comPort);
  else
    snprintf(port, sizeof port, "COM %d (%.200s)", report->comPort, report->devicePath);
  char *status = texts->status;
  char *detail = texts->detail;
  const char *cause = "";
  switch (report->failure) {
    case PROBE_NO_PERMISSION:
      Put(status, "No permission for %s: run as root with /InstallDriver", port);
      Put(detail,
          "This user may not open %s. Run this program once as root with /InstallDriver (it gives the "
          "logged-in user the key), or join the dialout group and log in again. " RETRY_NOTE,
          port);
      cause = "permission denied";
      break;
    case PROBE_PORT_BUSY:
      if (Empty(report->holder)) {
        // The holder is hidden from this user: it runs as another one, most likely a system
        // service the user cannot close.
        if (Empty(report->likelyHolder)) {
          Put(status, "Another program holds %s: run " INSTALL_DRIVER_COMMAND, port);
          Put(detail,
              "A program this user cannot see holds %s. If it is ModemManager, run " INSTALL_DRIVER_COMMAND
              " once: " INSTALL_DRIVER_EFFECT ". Otherwise close it as root. " RETRY_NOTE,
              port);
        } else if (strcmp(report->likelyHolder, "ModemManager") == 0) {
          Put(status, "ModemManager likely holds %s: run " INSTALL_DRIVER_COMMAND, port);
          Put(detail,
              "Another program holds %s, likely ModemManager, which runs as root. Run " INSTALL_DRIVER_COMMAND
              " once: " INSTALL_DRIVER_EFFECT ". " RETRY_NOTE,
              port);
        } else {
          Put(status, "%.60s likely holds %s: stop it as root to go on", report->likelyHolder, port);
          Put(detail,
              "Another program holds %s, likely %.60s, which runs as another user. Stop it as root if it is not "
              "needed. If ModemManager holds it, " INSTALL_DRIVER_COMMAND " makes it leave the key alone. " RETRY_NOTE,
              port, report->likelyHolder);
        }
      } else if (strcmp(report->holder, "ModemManager") == 0) {
        // It takes every new modem-like port; the driver rule tells it to leave the key alone.
        Put(status, "ModemManager holds %s: run as root with /InstallDriver", port);
        Put(detail,
            "ModemManager holds %s. Run this program once as root with /InstallDriver: it tells ModemManager "
            "to leave the key alone. " RETRY_NOTE,
            port);
      } else {
        Put(status, "%.60s holds %s: close it to go on", report->holder, port);
        Put(detail, "%.60s holds %s. Close it. " RETRY_NOTE, report->holder, port);
      }
      cause = "port busy";
      break;
    case PROBE_NO_ANSWER:
      Put(status, "The key on %s does not answer: plug it in again", port);
      Put(detail, "The key on %s does not answer. Unplug it and plug it in again. " RETRY_NOTE, port);
      cause = "the key does not answer";
      break;
    case PROBE_NOT_A_PORT:
      Put(status, "%s is not a serial device", port);
      Put(detail, "%s is not a serial device, so it cannot be the key. " RETRY_NOTE, port);
      cause = "not a serial device";
      break;
    default:
      if (Empty(report->hostText)) {
        Put(status, "%s cannot be opened (error %u)", port, report->win32Error);
        Put(detail, "%s cannot be opened (error %u). " RETRY_NOTE, port, report->win32Error);
      } else {
        Put(status, "%s cannot be opened: %.120s (error %u)", port, report->hostText, report->win32Error);
        Put(detail, "%s cannot be opened: %.120s (error %u). " RETRY_NOTE, port, report->hostText, report->win32Error);
      }
      cause = "cannot be opened";
      break;
  }
  char holder[100] = "";
  if (!Empty(report->holder))
    snprintf(holder, sizeof holder, ", held by %.60s", report->holder);
  else if (report->failure == PROBE_PORT_BUSY && !Empty(report->likelyHolder))
    snprintf(holder, sizeof holder, ", holder hidden, %.60s runs", report->likelyHolder);
  else if (report->failure == PROBE_PORT_BUSY)
    snprintf(holder, sizeof holder, ", holder hidden");
  Put(texts->log, "Key on %s not probed: %s (error %u, host error %d%s)", port, cause, report->win32Error,
      report->hostError, holder);
  return 0;
}
