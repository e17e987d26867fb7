#include "fault_matrix.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/update_worker_internal.h"
#include "app/user_paths.h"
#include "app/worker_test_seams.h"
#include "discovery/port_list.h"
#include "key/update_test_seams.h"
#include "logging/logger.h"
#include "logging/logger_test_seams.h"
#include "serial/port_interface.h"
#include "win32/hooks.h"

namespace matrix {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kImageVersion = 0x102E;
constexpr const char *kStartFailed = "Couldn't start update engine...";
constexpr const char *kQueryFailed = "Unable to query key F/W version";
// What a run says of a key that did not take the image (the matrix key ran 1.44 before).
constexpr const char *kStillInBootloader = "Key is still in its bootloader after the update";
constexpr const char *kOldVersionRuns = "Key runs version 1.44 after the update, not 1.46";
constexpr const char *kNotUpdatedLine = " was not updated";
// Garbage a key may print: bytes of no protocol line, and words that only look like one.
const std::vector<std::string> kGarbageLines = {"\x81\x82\xff", "zz top", "hello 42"};
constexpr const char *kGarbageReply = "#\x07\xfe junk";

// A key whose bootloader has major number 1 and that leaves the bus on each restart. The
// version query that decides the options (the run's second 'v') goes unanswered, so the run
// follows the key through both re-enumerations.
keysim::KeyConfig MatrixKey(int cell, bool staysAttached) {
  keysim::KeyConfig config;
  config.bootloaderVersion = 0x1020;
  config.appVersion = 0x102C;
  config.appType = 129;
  config.hardwareType = 0x7;
  config.reenumerate = staysAttached ? keysim::KeyConfig::Reenumerate::kNever : keysim::KeyConfig::Reenumerate::kAlways;
  config.restartMs = 200;
  config.challengeSeed = static_cast<uint64_t>(cell);
  return config;
}

uint32_t Scaled(uint32_t ms) { return ms / kTimeDivisor; }

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int LowestKeyPort() {
  PortList *list = PortListCreate();
  if (list == nullptr) return 0;
  EnumeratePorts(list);
  int port = PortListLowestKeyPort(list);
  free(list);
  return port;
}

// A list line without its time stamp ("HH:MM:SS " or "HH:MM:SS:mmm ").
std::string Unstamped(const std::string &line) {
  size_t at = 0;
  while (at < line.size() && ((line[at] >= '0' && line[at] <= '9') || line[at] == ':')) ++at;
  if (at >= 8 && at < line.size() && line[at] == ' ') return line.substr(at + 1);
  return line;
}

bool StartsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// The run's last list line before its outcome message, by outcome.
const char *FinalLine(Outcome outcome, const std::string &reason) {
  if (outcome == Outcome::kCompleted) return "Firmware update completed";
  if (reason == kQueryFailed) return "Unable to query key for existing firmware version.";
  if (reason == kStartFailed) return "Couldn't start update for key on COM #";
  if (reason == kStillInBootloader || reason == kOldVersionRuns) return kNotUpdatedLine;
  return "Couldn't launch update engine for key on COM #";
}

std::string DetailOf(const std::vector<std::string> &lines, Outcome outcome) {
  std::vector<std::string> texts;
  for (const std::string &line : lines) texts.push_back(Unstamped(line));
  for (size_t i = 0; i < texts.size(); ++i) {
    bool runsNoImage = StartsWith(texts[i], "Key on COM #") && texts[i].find(kNotUpdatedLine) != std::string::npos;
    if (outcome == Outcome::kFailed &&
        (StartsWith(texts[i], "Couldn't start update for key on COM #") || runsNoImage)) {
      return i > 0 ? texts[i - 1] : "";
    }
    if (outcome == Outcome::kFailed && texts[i] == "Unable to query key for existing firmware version.")
      return texts[i];
  }
  if (outcome != Outcome::kCompleted) return "";
  for (const std::string &text : texts) {
    if (StartsWith(text, "Caution") || text.find("didn't respond to version command") != std::string::npos) {
      // The port number differs from run to run.
      size_t at = text.find("didn't respond");
      return at == std::string::npos ? text : "Key #n " + text.substr(at);
    }
  }
  return "";
}

bool IsProbeStep(const Step &step) { return std::string(step.name) == "probe 'v'"; }

// Counted from the run's start: its first 'v' is answered, the one that decides the options not.
keysim::KeyFaults FaultsOfTheRun() {
  keysim::KeyFaults faults;
  faults.dropNth['v'] = {2};
  return faults;
}

// The probe ends by closing its connection, which sends the key a challenge request after the
// key was published as probed; the run's commands come after it. A real key answers that
// request while the probe's port is still open; on a loaded machine the simulated key's answer
// may come later, after the run has opened the port afresh, where it would be a stale line.
void WaitForTheProbesClose(keysim::SimulatedKey &key) {
  WaitUntil(
      [&key] {
        std::vector<std::string> commands = key.commands();
        return !commands.empty() && commands.back()[0] == '[';
      },
      3000);
  key.waitUntilQuiet(3000);
}

// What the key did, for a failing cell's story.
std::string HistoryText(const keysim::SimulatedKey &key) {
  std::string text = "key (ms since it was made):";
  for (const std::string &line : key.history()) text += "\n  " + line;
  return text;
}

}  // namespace

const std::vector<Step> &Steps() {
  static const std::vector<Step> steps = {
      {"probe 'v'", 'v', 1, false},
      {"run's first 'v'", 'v', 1, false},
      {"'['", '[', 1, false},
      {"']'", ']', 1, false},
      {"'v' before 'b'", 'v', 5, false},
      {"'b'", 'b', 1, false},
      {"restart to bootloader", 'b', 1, true},
      {"restart to bootloader, staying attached", 'b', 1, true, true},
      {"bootloader's 'v'", 'v', 6, false},
      {"'p'", 'p', 1, false},
      {"'B'", 'B', 1, false},
      {"restart to application", 'B', 1, true},
      {"restart to application, staying attached", 'B', 1, true, true},
      {"closing 'v'", 'v', 7, false},
      {"'V'", 'V', 1, false},
  };
  return steps;
}

const std::vector<Fault> &FaultsFor(const Step &step) {
  static const std::vector<Fault> commandFaults = {Fault::kNone,          Fault::kNoAnswer,       Fault::kErrorAnswer,
                                                   Fault::kGarbageBefore, Fault::kGarbageInstead, Fault::kSplit,
                                                   Fault::kLate,          Fault::kVanish};
  static const std::vector<Fault> restartFaults = {Fault::kLate, Fault::kStayAway};
  // Only once the key runs again can it be seen not to run the image.
  static const std::vector<Fault> applicationRestartFaults = {Fault::kLate, Fault::kStayAway, Fault::kBootloaderAgain,
                                                              Fault::kOldVersion};
  // A key that stays on the bus is never seen to re-enumerate: even its plain restart is a case.
  static const std::vector<Fault> attachedRestartFaults = {Fault::kNone, Fault::kLate, Fault::kStayAway};
  if (step.staysAttached) return attachedRestartFaults;
  if (step.restart && step.letter == 'B') return applicationRestartFaults;
  return step.restart ? restartFaults : commandFaults;
}

const char *FaultName(Fault fault) {
  switch (fault) {
    case Fault::kNone: return "none";
    case Fault::kNoAnswer: return "no answer";
    case Fault::kErrorAnswer: return "'E' answer";
    case Fault::kGarbageBefore: return "garbage lines before";
    case Fault::kGarbageInstead: return "garbage instead";
    case Fault::kSplit: return "split into bytes";
    case Fault::kLate: return "late";
    case Fault::kVanish: return "key vanishes";
    case Fault::kStayAway: return "stays away";
    case Fault::kBootloaderAgain: return "restarts into its bootloader";
    case Fault::kOldVersion: return "keeps its old version";
  }
  return "?";
}

const char *OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kNotOffered: return "not offered";
    case Outcome::kCompleted: return "Update completed!!";
    case Outcome::kFailed: return "Update failed";
  }
  return "?";
}

keysim::KeyFaults KeyFaultsOf(const Step &step, Fault fault) {
  // The probe's fault is set at plug-in; every other step's once the probe has succeeded, so a
  // probe tried again (a reply slow on a loaded machine) does not shift the run's count.
  keysim::KeyFaults faults = IsProbeStep(step) ? keysim::KeyFaults{} : FaultsOfTheRun();
  std::string letter(1, step.letter);
  faults.onlyNth[step.letter] = {step.nth};
  faults.splitGapMs = 0;
  switch (fault) {
    case Fault::kNone: break;
    case Fault::kNoAnswer: faults.noAnswer = letter; break;
    case Fault::kErrorAnswer: faults.errorAnswer = letter; break;
    case Fault::kGarbageBefore: faults.garbageBefore = kGarbageLines; break;
    case Fault::kGarbageInstead: faults.replaceReply[step.letter] = kGarbageReply; break;
    case Fault::kSplit: faults.splitReplies = true; break;
    case Fault::kLate:
      if (step.restart) {
        // Back after the 13 s budget, while the reopen attempts still run.
        int pauseAfter = step.letter == 'b' ? 3200 : 0;
        faults.longRestartMs[step.letter] = static_cast<int>(Scaled(13000 + pauseAfter + 5 * 750));
      } else {
        faults.lateUntilNext = letter;
      }
      break;
    case Fault::kVanish: faults.vanishOn = letter; break;
    case Fault::kStayAway:
      // A key that stays attached and never answers again is silent for far longer than a run.
      if (step.staysAttached) {
        faults.longRestartMs[step.letter] = 10 * 60 * 1000;
      } else {
        faults.stayAwayAfter = letter;
      }
      break;
    case Fault::kBootloaderAgain: faults.bootloaderAfterReboot = true; break;
    case Fault::kOldVersion: faults.keepOldVersion = true; break;
  }
  return faults;
}

Expected ExpectedOf(const Step &step, Fault fault) {
  const Expected done{{Outcome::kCompleted}, "", ""};
  auto failed = [](const std::string &reason, const std::string &detail) {
    return Expected{{Outcome::kFailed}, reason, detail};
  };
  auto either = [](const std::string &detail) {
    // A stale reply that lands in the next command's wait ends that wait early.
    return Expected{{Outcome::kCompleted, Outcome::kFailed}, kStartFailed, detail};
  };
  const Expected notOffered{{Outcome::kNotOffered}, "", ""};
  if (fault == Fault::kNone || fault == Fault::kGarbageBefore || fault == Fault::kSplit) return done;
  const std::string name = step.name;
  // A probe that fails is tried again two seconds later; the fault hit only the first 'v', so the
  // key is offered then and updated, unless it has gone.
  if (IsProbeStep(step)) return fault == Fault::kVanish ? notOffered : done;
  if (name == "run's first 'v'") return fault == Fault::kErrorAnswer ? done : failed(kQueryFailed, "");
  if (name == "'['" || name == "']'") {
    // The challenge exchange never stops an update; only a vanished key does, and a late
    // reply may end the wait of a later command.
    if (fault == Fault::kLate) return either("");
    return fault == Fault::kVanish ? failed(kStartFailed, "") : done;
  }
  if (name == "'v' before 'b'" || name == "bootloader's 'v'") {
    const std::string tryText = name == "'v' before 'b'" ? "try #0" : "try #1";
    switch (fault) {
      case Fault::kNoAnswer:
      case Fault::kGarbageInstead:
        return Expected{{Outcome::kCompleted},
                        "",
                        "Key #n didn't respond to version command while trying to switch to bootloader - " + tryText};
      case Fault::kErrorAnswer:
        return failed(kStartFailed, "Cannot load firmware image with version 0x102E on bootloader 0x000E");
      case Fault::kLate: return either("");
      default: return failed(kStartFailed, "");
    }
  }
  if (step.staysAttached) {
    // The key never leaves the bus, so there is nothing to wait for but the budget, and the port
    // opens again at once; the key's silence is met by the commands' own reply waits and tries.
    // A silence past the budget (counted in whole seconds) ends inside a command's wait or
    // after it depending on where in its second the budget began, and the key then answers
    // every line it kept at once: either outcome, never a false success.
    if (fault == Fault::kLate) return either("");
    if (fault != Fault::kStayAway) return done;
    return failed(kStartFailed, step.letter == 'b' ? "Unable to transition to bootloader"
                                                   : "Key didn't respond to version request after update and reboot");
  }
  // Never "Update completed!!": the run says what the key runs instead.
  if (fault == Fault::kBootloaderAgain) return failed(kStillInBootloader, kStillInBootloader);
  if (fault == Fault::kOldVersion) return failed(kOldVersionRuns, kOldVersionRuns);
  if (step.restart) {
    bool toBootloader = step.letter == 'b';
    if (fault == Fault::kLate) {
      return Expected{{Outcome::kCompleted},
                      "",
                      toBootloader ? "Caution - Key failed to re-enumerate while rebooting to bootloader"
                                   : "Caution - Key failed to re-enumerate while rebooting to app"};
    }
    return failed(kStartFailed, toBootloader ? "Unable to re-open serial port after key rebooted to bootloader"
                                             : "Unable to re-open serial port after key rebooted to application");
  }
  struct Texts {
    const char *noReply;
    bool errorIsAnswer;  // an 'E' line parses as a reply of that command
  };
  Texts texts{};
  if (name == "'b'") texts = {"Didn't get response from 'boot to bootloader' cmd from key", false};
  if (name == "'p'") texts = {"Key didn't respond to flash write command", false};
  if (name == "'B'") texts = {"Key didn't respond to reboot command after update", false};
  if (name == "closing 'v'") texts = {"Key didn't respond to version request after update and reboot", true};
  if (name == "'V'") {
    texts = {"Key didn't respond to hardware capabilities request after update and reboot", true};
  }
  switch (fault) {
    case Fault::kErrorAnswer:
      if (texts.errorIsAnswer) return done;
      return failed(kStartFailed, name == "'p'" ? "Key didn't accept flash write command" : texts.noReply);
    case Fault::kVanish: return failed(kStartFailed, "");
    default: return failed(kStartFailed, texts.noReply);
  }
}

double RunCeilingSeconds() {
  // Reply waits are shortened too, but never below a second.
  auto reply = [](double ms) { return std::max(ms / kTimeDivisor, std::min(ms, 1000.0)); };
  auto pause = [](double ms) { return ms / kTimeDivisor; };
  // Reply waits of the run before the sequence: three 'v', '[' and ']', then one more 'v'.
  double before = 4 * reply(2000) + 2 * reply(500);
  // Phase A, four tries at most, each a 'v', a 'b', the pauses, the budget and 20 reopens.
  double phaseA = 4 * (2 * reply(2000) + pause(500 + 13000 + 3200 + 20 * 750));
  double flash = reply(40000);
  double reboot = reply(2000) + pause(13000 + 20 * 750);
  double confirm = 2 * reply(2000) + reply(500);  // 'v', 'V' and the close's challenge request
  double scaled = (before + phaseA + flash + reboot + confirm) / 1000.0;
  // What is never shortened: opening and closing ports (each close gives its receive thread
  // 125 ms), the image on the line, polls of discovery, a loaded machine.
  return scaled + 15.0;
}

MatrixRig::MatrixRig() {
  char pattern[] = "/tmp/vurova2-matrix-XXXXXX";
  if (mkdtemp(pattern) != nullptr) m_folder = pattern;
  setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
  m_tree = std::make_unique<keysim::FakeDeviceTree>();
  BuildUserPaths();
  g_nKeyComPort.store(-2);
  InitSerialPorts();
  m_dialog = std::make_unique<DialogDouble>();
  LoggerShortenStartPause();
  StartLogger(g_szLogFilePath, m_dialog->window());
  g_hMainDlg.store(m_dialog->window());
  KeySetTimeDivisor(kTimeDivisor);
  StartUpdateWorker();
}

MatrixRig::~MatrixRig() {
  StopUpdateWorker();
  g_hMainDlg.store(nullptr);
  StopLogger();
  m_dialog.reset();
  m_tree.reset();
  std::error_code ignored;
  if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
}

Observed MatrixRig::run(const Step &step, Fault fault) {
  Observed observed;
  ++m_cells;
  // Neighbouring cells use different keys, so a probe of this cell's key is told apart by
  // its COM number.
  std::string serial = "MX" + std::to_string(m_cells % 4);
  m_dialog->clear();
  Win32TakeMessageBoxRecords();
  auto key = std::make_unique<keysim::SimulatedKey>(*m_tree, MatrixKey(m_cells, step.staysAttached),
                                                    IsProbeStep(step) ? KeyFaultsOf(step, fault) : keysim::KeyFaults{},
                                                    keysim::KeyIdentity(serial));
  if (!key->plugIn()) return observed;
  int port = LowestKeyPort();
  bool probed = WaitUntil(
      // What the dialog needs to offer "Start Update": this key, probed with success.
      [&] {
        return g_nKeyCount.load(std::memory_order_acquire) == 1 && g_nKeyComPort.load() == port &&
               g_nKeyProbeFailure.load(std::memory_order_acquire) == 0;
      },
      static_cast<int>(350 + 3 * 1000 + 5000));
  if (!probed) {
    observed.trace = "not probed: count " + std::to_string(g_nKeyCount.load()) + ", port " +
                     std::to_string(g_nKeyComPort.load()) + " (the key's " + std::to_string(port) +
                     "), probe failure " + std::to_string(g_nKeyProbeFailure.load()) + ", polls " +
                     std::to_string(UpdateWorkerPollCount()) + "\n" + HistoryText(*key);
  } else {
    WaitForTheProbesClose(*key);
    key->setFaults(IsProbeStep(step) ? FaultsOfTheRun() : KeyFaultsOf(step, fault));
    key->mark("run starts");
    auto start = Clock::now();
    SendToUpdateWorker(WM_START_UPDATE, 0, 0);
    std::vector<DialogEvent> events = m_dialog->waitForOutcome(static_cast<int>(RunCeilingSeconds() * 1000));
    observed.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    observed.messages = static_cast<int>(events.size());
    if (!events.empty()) {
      observed.outcome = events.back().message == WM_UPDATE_DONE ? Outcome::kCompleted : Outcome::kFailed;
      observed.reason = events.back().failReason;
      observed.failLine = events.back().failDetail;
    }
    // Lines are posted, the outcome is sent: wait for the run's last line before reading them.
    m_dialog->waitForListLine(FinalLine(observed.outcome, observed.reason), 5000);
    observed.detail = DetailOf(m_dialog->listLines(), observed.outcome);
    observed.keyRunsImage =
        key->plugged() && !key->inBootloader() && key->flashWrites() == 1 && key->appVersion() == kImageVersion;
    observed.trace = HistoryText(*key) + "\nlist:";
    for (const std::string &line : m_dialog->listLines()) observed.trace += "\n  " + line;
  }
  observed.backAtPolling =
      g_updateWorker.state.load() == WORKER_POLLING &&
      WaitUntil([before = UpdateWorkerPollCount()] { return UpdateWorkerPollCount() >= before + 2; }, 10000);
  key.reset();  // unplugs
  // The worker notices the key is gone, so the next cell's key is a new arrival.
  WaitUntil([] { return g_nKeyCount.load() == 0; }, 10000);
  return observed;
}

std::string Describe(Outcome outcome, const std::string &reason, const std::string &detail) {
  std::string text = OutcomeName(outcome);
  if (outcome == Outcome::kFailed && !reason.empty()) text += " - " + reason;
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

// The line under a failed status names the step the run had reached and, where the engine said
// why, the engine's own words (the list's line before the failure's).
bool FailLineTellsTheStep(const Observed &observed) {
  static const char *const kSteps[] = {
      "Preparing the update", "Entering the bootloader",      "Waiting for the key to come back",
      "Writing the firmware", "Restarting into the firmware", "Confirming the update"};
  for (const char *step : kSteps) {
    std::string start = std::string(step) + ": ";
    if (!StartsWith(observed.failLine, start.c_str()) || observed.failLine.size() == start.size()) continue;
    std::string cause = observed.failLine.substr(start.size());
    bool engineSaidWhy =
        !observed.detail.empty() && observed.detail != "Unable to query key for existing firmware version.";
    return !engineSaidWhy || cause == observed.detail;
  }
  return false;
}

bool Matches(const Expected &expected, const Observed &observed, std::string *why) {
  bool allowed = false;
  for (Outcome outcome : expected.outcomes) allowed |= outcome == observed.outcome;
  if (!allowed) return *why = "outcome", false;
  if (observed.outcome != Outcome::kNotOffered && observed.messages != 1) return *why = "one outcome message", false;
  if (observed.outcome == Outcome::kCompleted && !observed.keyRunsImage) {
    return *why = "completed, but the key does not run the new image", false;
  }
  if (observed.outcome == Outcome::kFailed && observed.reason != expected.reason) return *why = "reason", false;
  bool detailChecked = expected.outcomes.size() == 1 && !expected.detail.empty();
  if (detailChecked && observed.detail != expected.detail) return *why = "detail", false;
  if (observed.outcome == Outcome::kFailed && !FailLineTellsTheStep(observed)) {
    return *why = "line under the status", false;
  }
  if (observed.seconds > RunCeilingSeconds()) return *why = "run past the sequence's budgets", false;
  if (!observed.backAtPolling) return *why = "worker not back at polling", false;
  return true;
}

}  // namespace matrix
