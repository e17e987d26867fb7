// The console's JSON lines.
#include "app/console/json_events.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/probe_failure.h"
#include "app/published_values.h"
#include "app/update_phase.h"
#include "discovery/com_port_node.h"
#include "key/versions.h"
#include "win32/comm.h"
#include "win32/kernel.h"

namespace {

using nlohmann::json;

// A missing text is an empty string; bytes that are no valid UTF-8 are replaced by JsonEmit.
std::string Text(const char *text) { return text != nullptr ? std::string(text) : std::string(); }

// Every event below leaves through JsonEmit, so each one is a single flushed line on stdout.
void Emit(const json &event) { JsonEmit(event); }

// The version as FormatVersionNumber writes it into a 32-byte buffer; used for both the image's
// and the key's firmware version.
std::string VersionText(int version) {
  char text[32];
  FormatVersionNumber(static_cast<uint32_t>(version), text, sizeof text);
  return text;
}

// Names for the "situation" field; KEY_SITUATION_PROBE_FAILED is published as "not_usable", and
// any value not listed gives an empty string rather than an error.
const char *SituationName(int situation) {
  switch (situation) {
    case KEY_SITUATION_NO_KEY: return "no_key";
    case KEY_SITUATION_SEVERAL_KEYS: return "several_keys";
    case KEY_SITUATION_UP_TO_DATE: return "up_to_date";
    case KEY_SITUATION_UPDATABLE: return "updatable";
    case KEY_SITUATION_OTHER_TYPE: return "other_type";
    case KEY_SITUATION_PROBE_FAILED: return "not_usable";
    case KEY_SITUATION_IN_BOOTLOADER: return "in_bootloader";
    default: return "";
  }
}

// The probe failure for the "cause" field; zero or any code not listed gives an empty string.
const char *CauseName(int probeFailure) {
  switch (probeFailure) {
    case PROBE_NO_PERMISSION: return "no_permission";
    case PROBE_PORT_BUSY: return "port_busy";
    case PROBE_NO_ANSWER: return "no_answer";
    case PROBE_NOT_A_PORT: return "not_a_port";
    case PROBE_OPEN_FAILED: return "open_failed";
    default: return "";
  }
}

// The device node ComPortDeviceNode gives for the port, cut to the 1024-byte buffer.
std::string DeviceNode(int comPort) {
  char node[1024];
  ComPortDeviceNode(comPort, node, sizeof node);
  return node;
}

}  // namespace

// dump(-1) writes the object without indentation, so it fits on one line, and the replace handler
// swaps bytes that are not valid UTF-8 for U+FFFD where the default handler would throw. The flush
// after each line lets a process reading the pipe, such as the fleet parent reading its children,
// act on each event as it comes.
void JsonEmit(const json &event) {
  std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void JsonStart(const char *program, int imageVersion, int imageAppType, bool testBuild, const char *logFilePath) {
  Emit({{"event", "start"},
        {"program", Text(program)},
        {"version", VersionText(imageVersion)},
        {"app_type", imageAppType},
        {"test_build", testBuild},
        {"log_file", Text(logFilePath)}});
}

void JsonLogFileFailed(const char *logFilePath, unsigned error, const char *text) {
  Emit({{"event", "log_file_failed"}, {"log_file", Text(logFilePath)}, {"error", error}, {"text", Text(text)}});
}

// With exactly one key seen, com and device name its port; then either the probe failure's cause
// or, when the view shows the key's texts, its bootloader and firmware texts, version and app type
// are added, never both.
void JsonSituation(const KeySituationView &view, const KeyView &key, int probeFailure) {
  json event = {{"event", "situation"},
                {"situation", SituationName(view.situation)},
                {"keys", key.count},
                {"connection", Text(view.connectionText)},
                {"status", Text(view.statusText)},
                {"update_offered", view.startEnabled}};
  if (key.count == 1) {
    event["com"] = key.comPort;
    event["device"] = DeviceNode(key.comPort);
  }
  if (view.situation == KEY_SITUATION_PROBE_FAILED) {
    event["cause"] = CauseName(probeFailure);
  } else if (view.keyTextsShown) {
    event["bootloader"] = Text(key.bootloaderText);
    event["firmware"] = Text(key.firmwareText);
    event["firmware_version"] = VersionText(key.appVersion);
    event["app_type"] = key.appType;
  }
  Emit(event);
}

void JsonUpdateStarted(int imageVersion, const char *text) {
  Emit({{"event", "update_started"}, {"version", VersionText(imageVersion)}, {"text", Text(text)}});
}

// The phase's stable name and its English text side by side; ms is whatever time the caller
// measured.
void JsonPhase(int phase, long msSinceStart) {
  Emit({{"event", "phase"}, {"phase", UpdatePhaseName(phase)}, {"text", UpdatePhaseText(phase)}, {"ms", msSinceStart}});
}

// ms is measured here from the run's start tick; the DWORD subtraction wraps modulo 2^32, so it
// stays right across a GetTickCount rollover.
void JsonCompleted(const KeyView &key) {
  Emit({{"event", "completed"},
        {"text", UPDATE_COMPLETED_TEXT},
        {"bootloader", Text(key.bootloaderText)},
        {"firmware", Text(key.firmwareText)},
        {"firmware_version", VersionText(key.appVersion)},
        {"app_type", key.appType},
        {"ms", static_cast<long>(GetTickCount() - g_dwUpdateRunTick.load())}});
}

void JsonAlreadyUpdated(const char *reason, const char *text) {
  Emit({{"event", "already_updated"}, {"reason", Text(reason)}, {"text", Text(text)}});
}

// kind is the failure's class for scripts and reason its English cause; the flag defaults to
// false, as for the engine-not-ready failure.
void JsonFailed(const char *kind, const char *reason, const char *text, bool keyMayBeInBootloader) {
  Emit({{"event", "failed"},
        {"kind", Text(kind)},
        {"reason", Text(reason)},
        {"text", Text(text)},
        {"key_may_be_in_bootloader", keyMayBeInBootloader}});
}

void JsonGaveUp(const char *reason, int seconds, const char *text) {
  Emit({{"event", "gave_up"}, {"reason", Text(reason)}, {"seconds", seconds}, {"text", Text(text)}});
}

void JsonUsageError(const char *message, int exitCode) {
  Emit({{"event", "usage_error"}, {"message", Text(message)}, {"exit_code", exitCode}});
}

void JsonNotice(const char *caption, const char *text) {
  Emit({{"event", "notice"}, {"caption", Text(caption)}, {"text", Text(text)}});
}

void JsonStopDeferred(const char *text) { Emit({{"event", "stop_deferred"}, {"text", Text(text)}}); }

// written is published under key_may_be_in_bootloader, the same field "failed" uses.
void JsonStopped(bool written, const char *text) {
  Emit({{"event", "stopped"}, {"key_may_be_in_bootloader", written}, {"text", Text(text)}});
}

void JsonExit(int exitCode) { Emit({{"event", "exit"}, {"exit_code", exitCode}}); }
