/*
 * Runs --list, --all and --station from a message-only window: a 500 ms timer polls the ports,
 * each key taken gets a child process of this same program started with --json, and the children's
 * lines, their ends and the console's stop requests come back as window messages. --list and --all
 * take the set of keys once it has settled and end when the last child ends; --station keeps
 * taking keys until a stop is requested. Each FleetKey record keeps its child and the JSON events
 * that make up the key's result. At the end the list or summary is printed and the exit code
 * follows from every key's outcome.
 */
#include "app/console/key_fleet.h"
#include "language/catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/console/child_console.h"
#include "app/console/console_stop.h"
#include "app/console/exit_codes.h"
#include "app/console/fleet_key.h"
#include "app/console/fleet_report.h"
#include "app/console/json_events.h"
#include "app/product_texts.h"
#include "app/program_start_log.h"
#include "app/user_paths.h"
#include "discovery/port_list.h"
#include "key/firmware_image.h"
#include "key/versions.h"
#include "win32/kernel.h"
#include "win32/shell.h"
#include "win32/window.h"

#define FLEET_TIMER_ID 1
// The poll period; PollForTheSet also adds it to waitedMs on each poll that finds no key.
#define FLEET_PERIOD_MS 500
// How long --list gives each key to answer: a key that is busy or silent is listed as such.
#define LIST_ANSWER_WAIT_SECONDS 10
// Keys plugged in together show up over a few polls: --list and --all take the set once it has
// stayed the same for one poll, or after this many polls.
#define SETTLE_POLLS 4

namespace {

using nlohmann::json;

// One key port seen by a poll: the device instance id, by which records are matched across polls,
// the serial number, empty when there is none, and the COM number.
struct Present {
  std::string instance, serial;
  int com;
};

// The run's only state; keys holds one record for each key ever taken, in the order they were
// taken.
struct Fleet {
  ConsoleOptions options;
  std::string program;       // this program's path: the children run it
  std::string imageVersion;  // "1.46"
  HWND window = nullptr;
  std::vector<FleetKey> keys;
  // Instance ids of the last poll that saw keys, in the order FindKeys returned them.
  std::vector<std::string> previousSet;
  // Polls whose set differed from the one before; reset only when a poll finds no key.
  int settlePolls = 0;
  bool taken = false;  // --list, --all: the keys have been taken
  // Never reset, so empty polls add up even when a key came and went between them.
  int waitedMs = 0;
  int stopLevel = 0;  // 1: no new keys, writes go on; 2: stopped at once
  // Set by the first Finish, so a later call neither changes the exit code nor posts a second
  // quit.
  bool finished = false;
  int exitCode = EXIT_DONE;
};

Fleet g_fleet;

// A line for people: on stdout beside plain lines, on stderr beside JSON.
std::string Shown(const std::string &english) { return ShownText(english.c_str()); }

void Say(const std::string &line) {
  std::FILE *out = g_fleet.options.json ? stderr : stdout;
  std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
}

// Only ports that are in use and that PortListIsKeyPort accepts count as keys; if the list cannot
// be created the poll finds no key.
std::vector<Present> FindKeys() {
  std::vector<Present> found;
  PortList *list = PortListCreate();
  if (list == nullptr) return found;
  EnumeratePorts(list);
  for (const PortEntry &entry : list->entries) {
    if (!entry.inUse || !PortListIsKeyPort(list, entry.portNumber)) continue;
    found.push_back(Present{entry.deviceInstanceId, entry.serialNumber, entry.portNumber});
  }
  free(list);
  return found;
}

bool IsRunning() {
  for (const FleetKey &key : g_fleet.keys)
    if (key.running) return true;
  return false;
}

// Builds the child's command line from the options and this key, clears the record's per-run
// fields so a station key taken again starts clean, and starts the child tagged with the record's
// index. Example: --list with --wait 30 gives the child --wait 10, and a key without a serial on
// COM 5 is named by --port COM5.
void StartKey(FleetKey *key, int index) {
  // The child's lines for people come in this run's language.
  std::vector<std::string> arguments = {"--json", "--language", TextLanguage()};
  int wait = g_fleet.options.waitSeconds;
  if (g_fleet.options.mode == CONSOLE_LIST && wait > LIST_ANSWER_WAIT_SECONDS) wait = LIST_ANSWER_WAIT_SECONDS;
  arguments.insert(arguments.end(), {"--wait", std::to_string(wait)});
  if (!key->serial.empty())
    arguments.insert(arguments.end(), {"--serial", key->serial});
  else
    arguments.insert(arguments.end(), {"--port", "COM" + std::to_string(key->com)});
  if (g_fleet.options.mode == CONSOLE_LIST || !g_fleet.options.updateWanted) arguments.push_back("--no-update");
  key->startTick = GetTickCount();
  key->ended = false;
  key->absentSinceEnd = false;
  key->exitCode = -1;
  key->firstSituation = json();
  key->situation = json();
  key->outcome = json();
  key->keyFound = false;
  key->stopAsked = false;
  key->saidStart = false;
  // If the child cannot start, the record ends at once with a failed outcome, so the summary and
  // the exit code count it as failed.
  if (ChildConsoleStart(g_fleet.program.c_str(), arguments, g_fleet.window, index, &key->child) != 0) {
    key->ended = true;
    key->endTick = key->startTick;
    key->outcome = {
        {"event", "failed"},
        {"reason", "The update program could not be started (error " + std::to_string(GetLastError()) + ")"}};
    key->exitCode = EXIT_UPDATE_FAILED;
    if (g_fleet.options.mode != CONSOLE_LIST) PrintKeyResult(*key, g_fleet.options.json);
    return;
  }
  key->running = true;
}

// Records are matched by device instance id, not by serial or COM number.
FleetKey *FindRecord(const std::string &instance) {
  for (FleetKey &key : g_fleet.keys)
    if (key.instance == instance) return &key;
  return nullptr;
}

// Adds (or, for a station, takes again) the key and starts its child.
void TakeKey(const Present &present) {
  FleetKey *key = FindRecord(present.instance);
  if (key == nullptr) {
    g_fleet.keys.emplace_back();
    key = &g_fleet.keys.back();
    key->instance = present.instance;
    key->serial = present.serial;
    key->name = present.serial.empty() ? "COM " + std::to_string(present.com) : present.serial;
  }
  key->com = present.com;
  // The index is the record's offset in keys; it is what the child's messages carry back.
  StartKey(key, static_cast<int>(key - g_fleet.keys.data()));
}

// Having no key at all counts as success only for --station, and --list succeeds whatever it
// found; otherwise a stopped key outweighs a failed one. Example: one key completed, one stopped
// and one failed gives EXIT_STOPPED.
int ExitCodeOfKeys() {
  if (g_fleet.keys.empty()) return g_fleet.options.mode == CONSOLE_STATION ? EXIT_DONE : EXIT_NO_SINGLE_KEY;
  if (g_fleet.options.mode == CONSOLE_LIST) return EXIT_DONE;
  bool stopped = false, bad = false;
  for (const FleetKey &key : g_fleet.keys) {
    FleetOutcome result = FleetOutcomeOf(key);
    stopped = stopped || result.outcome == "stopped";
    bad = bad || !result.good;
  }
  if (stopped) return EXIT_STOPPED;
  return bad ? EXIT_UPDATE_FAILED : EXIT_DONE;
}

void Finish(int exitCode) {
  if (g_fleet.finished) return;
  g_fleet.finished = true;
  g_fleet.exitCode = exitCode;
  PostQuitMessage(exitCode);
}

// In --list nothing was printed per key, so the whole list is printed here; the other modes print
// the summary, then the advice for every key that may be left in its bootloader.
void FinishWithKeys() {
  if (g_fleet.options.mode == CONSOLE_LIST) {
    PrintKeyList(g_fleet.keys, g_fleet.imageVersion, g_fleet.options.json);
  } else {
    PrintFleetSummary(g_fleet.keys, g_fleet.options.json);
    for (const FleetKey &key : g_fleet.keys) {
      if (FleetOutcomeOf(key).keyMayBeInBootloader)
        Say(key.name + ": " + ShownText(KEY_MAY_BE_IN_BOOTLOADER_TEXT) + ShownText(KEY_REPAIR_BY_CONSOLE_TEXT));
    }
  }
  Finish(ExitCodeOfKeys());
}

// The comparison keeps order: the same keys listed in another order count as a change.
bool SameSet(const std::vector<Present> &present, const std::vector<std::string> &previous) {
  if (present.size() != previous.size()) return false;
  for (size_t i = 0; i < present.size(); ++i)
    if (present[i].instance != previous[i]) return false;
  return true;
}

// PluralText picks the singular or plural template for the count before snprintf fills it in.
void GiveUp() {
  char text[200];
  std::snprintf(text, sizeof text,
                PluralText(g_fleet.options.waitSeconds, NP_("No VUDire Key was connected within %d second.",
                                                            "No VUDire Key was connected within %d seconds.")),
                g_fleet.options.waitSeconds);
  Say(Shown(text));
  if (g_fleet.options.json) JsonGaveUp("no_key", g_fleet.options.waitSeconds, text);
  Finish(EXIT_NO_SINGLE_KEY);
}

// --list and --all: the keys attached now, once they have settled.
void PollForTheSet() {
  // Example with --wait 5: each empty poll adds 500 ms, and the wait ends on the eleventh, when
  // 5500 exceeds 5000. A key first seen differs from the empty previous set, so it is only stored;
  // the next poll with the same set takes it. A set that keeps changing is taken on the fourth
  // differing poll.
  std::vector<Present> present = FindKeys();
  if (present.empty()) {
    g_fleet.previousSet.clear();
    g_fleet.settlePolls = 0;
    g_fleet.waitedMs += FLEET_PERIOD_MS;
    if (g_fleet.waitedMs > g_fleet.options.waitSeconds * 1000) GiveUp();
    return;
  }
  if (!SameSet(present, g_fleet.previousSet) && ++g_fleet.settlePolls < SETTLE_POLLS) {
    g_fleet.previousSet.clear();
    for (const Present &key : present) g_fleet.previousSet.push_back(key.instance);
    return;
  }
  g_fleet.taken = true;
  g_fleet.keys.reserve(present.size());
  for (const Present &key : present) TakeKey(key);
  // When no child could start, no WM_CHILD_ENDED will come to end the run, so it ends here.
  if (!IsRunning()) FinishWithKeys();
}

// --station: each key once as it comes; a key that failed again once it has been plugged in anew.
void PollAsStation() {
  // A record is marked absent once it has ended and a poll misses its key, so a failed key is
  // retried only after it was unplugged and plugged in again; a key still running, or one that
  // ended well, is never taken again.
  std::vector<Present> present = FindKeys();
  for (FleetKey &key : g_fleet.keys) {
    bool here = false;
    for (const Present &seen : present) here = here || seen.instance == key.instance;
    if (key.ended && !here) key.absentSinceEnd = true;
  }
  for (const Present &seen : present) {
    FleetKey *key = FindRecord(seen.instance);
    if (key == nullptr || (key->ended && key->absentSinceEnd && !FleetOutcomeOf(*key).good)) {
      // The records may move when one is added: the children know their keys by index only.
      TakeKey(seen);
    }
  }
}

void OnTimer() {
  // Nothing is polled once a stop was requested, and --list or --all poll only until their set is
  // taken.
  if (g_fleet.finished || g_fleet.stopLevel > 0) return;
  if (g_fleet.options.mode == CONSOLE_STATION) {
    PollAsStation();
  } else if (!g_fleet.taken) {
    PollForTheSet();
  }
}

std::string NameOf(int index) {
  if (index < 0 || static_cast<size_t>(index) >= g_fleet.keys.size()) return "?";
  return g_fleet.keys[static_cast<size_t>(index)].name;
}

// A child's JSON line: kept for the key's result, and passed on with the key's name.
void OnChildJson(int index, const char *line) {
  if (index < 0 || static_cast<size_t>(index) >= g_fleet.keys.size()) return;
  FleetKey &key = g_fleet.keys[static_cast<size_t>(index)];
  // Parsing without exceptions: a line that is not JSON becomes a discarded value and is shown
  // below as plain text.
  json event = json::parse(line, nullptr, false);
  if (event.is_discarded() || !event.is_object()) {
    Say(key.name + ": " + line);
    return;
  }
  std::string name = event.value("event", "");
  key.saidStart = key.saidStart || name == "start";
  // start and exit are not passed on, since this program writes its own.
  if (name == "start" || name == "exit") return;
  if (name == "situation") {
    // A situation with no key or several is the child still waiting; it is neither kept nor shown.
    if (event.value("keys", 0) != 1) return;
    key.keyFound = true;
    // firstSituation keeps the first view that carries the key's firmware version; situation keeps
    // the latest.
    if (key.firstSituation.is_null() && event.contains("firmware_version")) key.firstSituation = event;
    key.situation = event;
  }
  if (name == "completed" || name == "already_updated" || name == "failed" || name == "gave_up" || name == "stopped" ||
      name == "usage_error")
    key.outcome = event;
  // --list only records; its report is printed once every child has ended.
  if (g_fleet.options.mode == CONSOLE_LIST) return;
  if (g_fleet.options.json) {
    // Passed on under the same event name, with serial and com saying which key it came from.
    json passed = {{"event", name}, {"serial", key.serial}, {"com", key.com}};
    for (auto item = event.begin(); item != event.end(); ++item)
      if (item.key() != "event") passed[item.key()] = item.value();
    JsonEmit(passed);
    return;
  }
  // The plain lines the child would print itself that its standard error does not carry.
  if (name == "situation") {
    std::string connection = N_("Connection: %s");
    connection.replace(connection.find("%s"), 2, event.value("connection", ""));
    Say(key.name + ": " + ShownText(connection.c_str()));
    if (event.contains("firmware"))
      Say(key.name + ": " + Shown(event.value("bootloader", "")) + ", " + Shown(event.value("firmware", "")));
    Say(key.name + ": " + Shown(event.value("status", "")));
  } else if (name == "completed") {
    Say(key.name + ": " + Shown(event.value("text", "")) + " " + Shown(event.value("firmware", "")));
  } else if (name == "phase") {
    Say(key.name + ": " + Shown(event.value("text", "")));
  }
}

// A child's line for people: the key's name before it. The title and the log file's name are
// said once, by this program.
void OnChildText(int index, const char *line) {
  // --list prints nothing per key, and a child's text before its first one-key situation is
  // dropped.
  if (g_fleet.options.mode == CONSOLE_LIST) return;
  if (index < 0 || static_cast<size_t>(index) >= g_fleet.keys.size() ||
      !g_fleet.keys[static_cast<size_t>(index)].keyFound)
    return;
  Say(NameOf(index) + ": " + line);
}

void OnChildEnded(int index, int exitCode) {
  if (index < 0 || static_cast<size_t>(index) >= g_fleet.keys.size()) return;
  FleetKey &key = g_fleet.keys[static_cast<size_t>(index)];
  // The handle is released and cleared, and the record now counts as ended for FleetOutcomeOf and,
  // in --station, for a retry.
  ChildConsoleRelease(key.child);
  key.child = nullptr;
  key.running = false;
  key.ended = true;
  key.endTick = GetTickCount();
  key.exitCode = exitCode;
  if (g_fleet.options.mode != CONSOLE_LIST) PrintKeyResult(key, g_fleet.options.json);
  if (IsRunning()) return;
  // In --station the run outlives its last child and ends here only once a stop was requested.
  if (g_fleet.options.mode != CONSOLE_STATION || g_fleet.stopLevel > 0) FinishWithKeys();
}

void OnStopRequest(DWORD ctrlType) {
  if (g_fleet.finished) return;
  // A final request goes straight to level 2; any other raises the level by one. Example: the
  // first Ctrl+C gives 1, the second 2, and a final request after level 2 changes nothing.
  int level = ConsoleStopIsFinal(ctrlType) ? 2 : g_fleet.stopLevel + 1;
  if (level <= g_fleet.stopLevel) return;
  g_fleet.stopLevel = level > 2 ? 2 : level;
  if (g_fleet.stopLevel == 1) {
    Say(g_fleet.options.mode == CONSOLE_STATION
            ? Shown(N_("Stopping: no new keys are taken, and keys being written are finished first. Press Ctrl+C "
                       "again to stop at once."))
            : Shown(N_("Stopping: keys not yet written are left as they are, keys being written are finished first. "
                       "Press Ctrl+C again to stop at once.")));
  } else {
    Say(Shown(N_("Stopping at once: keys being written now are left in their bootloader.")));
  }
  // Each child decides for its key: before the write it stops, during the write the first
  // request only warns.
  for (FleetKey &key : g_fleet.keys) {
    // Every request is passed to every running child, so a child in its write also gets the second
    // request that makes it stop.
    if (!key.running) continue;
    key.stopAsked = true;
    ChildConsoleStop(key.child);
  }
  // With no child running nothing else would end the run, as in a --station still waiting for
  // keys.
  if (!IsRunning()) FinishWithKeys();
}

// wParam carries the key's index; the line in lParam is heap memory that is freed here once
// handled.
LRESULT CALLBACK FleetWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == FLEET_TIMER_ID) OnTimer();
      return 0;
    case WM_CHILD_JSON_LINE:
    case WM_CHILD_TEXT_LINE: {
      auto *line = reinterpret_cast<char *>(lParam);
      if (line == nullptr) return 0;
      if (message == WM_CHILD_JSON_LINE)
        OnChildJson(static_cast<int>(wParam), line);
      else
        OnChildText(static_cast<int>(wParam), line);
      free(line);
      return 0;
    }
    case WM_CHILD_ENDED: OnChildEnded(static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    case WM_CONSOLE_STOP: OnStopRequest(static_cast<DWORD>(wParam)); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

std::string OwnPath(const char *fallback) {
  char path[4096] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A zero length is failure and a full buffer may be truncated; either way the caller's name is
  // used.
  if (length == 0 || length >= sizeof path) return fallback;
  return path;
}

}  // namespace

// Prints the title and the log file's name once for all children, polls at once rather than after
// the first 500 ms, and runs the message loop until Finish posts the quit; then it emits the exit
// event in JSON mode and returns the code Finish kept.
int RunKeyFleet(const ConsoleOptions &options, const char *program) {
  g_fleet.options = options;
  g_fleet.program = OwnPath(program);
  uint32_t appType = 0, version = 0;
  GetImageTypeAndVersion(FirmwareImageData(), &appType, &version);
  FormatReleaseText(static_cast<int>(appType), static_cast<int>(version));
  BuildUserPaths();
  Say(std::string(GetProductTitle()) + (FirmwareImageIsTestImage() ? Shown(TEST_BUILD_NOTE) : ""));
  std::string logLine = N_("Log file: %s");
  logLine.replace(logLine.find("%s"), 2, g_szLogFilePath);
  Say(Shown(logLine));
  char versionText[32];
  FormatVersionNumber(static_cast<int>(version), versionText, sizeof versionText);
  g_fleet.imageVersion = versionText;
  if (options.json)
    JsonStart(GetProductTitle(), static_cast<int>(version), static_cast<int>(appType), FirmwareImageIsTestImage(),
              g_szLogFilePath);

  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = FleetWndProc;
  windowClass.lpszClassName = "ConsoleFleetWindow";
  RegisterClassExA(&windowClass);
  g_fleet.window = CreateWindowExA(0, "ConsoleFleetWindow", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (g_fleet.window == nullptr) {
    Say(Shown(N_("The console's window could not be made.")));
    return EXIT_UPDATE_FAILED;
  }
  if (options.mode == CONSOLE_STATION)
    Say(Shown(N_("Waiting for keys: each key plugged in is updated once. Stop with Ctrl+C.")));
  // From here on a stop request arrives as WM_CONSOLE_STOP at this window.
  ConsoleStopRelayTo(g_fleet.window);
  SetTimer(g_fleet.window, FLEET_TIMER_ID, FLEET_PERIOD_MS, nullptr);
  OnTimer();

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  KillTimer(g_fleet.window, FLEET_TIMER_ID);
  if (options.json) JsonExit(g_fleet.exitCode);
  std::fflush(stdout);
  DestroyWindow(g_fleet.window);
  ConsoleStopRelayFinished();
  return g_fleet.exitCode;
}
