// Update runs end to end: the worker, the key engine and the transport against a simulated key.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/update_worker_internal.h"
#include "app/worker_test_seams.h"
#include "key/firmware_image.h"
#include "key/update_test_seams.h"
#include "logging/logger.h"
#include "support/worker_fixture.h"
#include "win32/comm.h"
#include "win32/hooks.h"
#include "win32/kernel.h"

namespace {

// The ceiling for one run to reach its outcome; the flash reply wait alone is 40 s at full scale.
constexpr int kRunTimeoutMs = 90000;

// Starts an update on the probed key and returns every outcome message the dialog got for it.
std::vector<DialogEvent> RunToOutcome(DialogDouble &dialog) {
  // A result of 0 means the worker took the request; otherwise no outcome comes, and the wait
  // below runs to its timeout.
  EXPECT_EQ(SendToUpdateWorker(WM_START_UPDATE, 0, 0), 0);
  return dialog.waitForOutcome(kRunTimeoutMs);
}

// "MM/DD/YYYY HH:MM:SS text" ending in the carriage return of the file's CR LF.
bool IsStampedFileLine(const std::string &line) {
  // Each '0' in the shape stands for any digit, and every other character must match exactly.
  const char *shape = "00/00/0000 00:00:00 ";
  size_t length = std::strlen(shape);
  // std::getline strips only the '\n' of CR LF and leaves the '\r'. The size test rejects a line
  // that holds only the 20-character stamp and no text.
  if (line.size() <= length || line.back() != '\r') return false;
  for (size_t i = 0; i < length; ++i) {
    bool digitWanted = shape[i] == '0';
    // Passing a negative char to isdigit is undefined, so the byte is cast to unsigned char first.
    if (digitWanted ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) return false;
  }
  return true;
}

TEST_F(WorkerTest, AnAttachedKeyIsUpdatedAndItsNewVersionsPublishedBeforeDone) {
  keysim::SimulatedKey &key = addKey(AttachedKeyConfig());
  startWorker();
  ASSERT_TRUE(waitForProbedKey());
  ASSERT_EQ(SendToUpdateWorker(WM_START_UPDATE, 0, 0), 0);
  // A second request while the first is pending or running starts nothing, and says so.
  EXPECT_EQ(SendToUpdateWorker(WM_START_UPDATE, 0, 0), -2);
  // This collects every outcome message the dialog got for the run, so a second message would show
  // up in the size check.
  std::vector<DialogEvent> events = m_dialog->waitForOutcome(kRunTimeoutMs);

  // Only the run's own outcome: the engine's done event is a list line, not a second message.
  ASSERT_EQ(events.size(), 1u);
  const DialogEvent &last = events[0];
  ASSERT_EQ(last.message, WM_UPDATE_DONE);
  // The lParam of each outcome message carries the message id again.
  EXPECT_EQ(last.lParam, static_cast<LPARAM>(WM_UPDATE_DONE));
  EXPECT_EQ(last.failReason, "");
  EXPECT_EQ(last.appVersion, 0x102E);
  EXPECT_EQ(last.firmwareText, "RUV Ivure Raravazo version 1.46");
  EXPECT_EQ(key.flashWrites(), 1);
  std::vector<uint8_t> image(FirmwareImageData(), FirmwareImageData() + FirmwareImageLength());
  // The key must hold exactly the bytes of the built-in image, compared in full.
  EXPECT_EQ(key.flashedImage(), image);
  // Type 129 from 0x102C answers a challenge before its update, and the key found it right.
  ASSERT_FALSE(key.responseVerdicts().empty());
  EXPECT_TRUE(key.responseVerdicts().front());
  EXPECT_EQ(countCommands(key, 'M') + countCommands(key, 'Q'), 0);
  // This list line is the trace of the second request, which was refused above with -2.
  EXPECT_TRUE(m_dialog->waitForListLine("ERROR - Tried to start update when update engine wasn't ready", 1000));
  EXPECT_TRUE(m_dialog->waitForListLine(" Update complete", 1000));
  EXPECT_TRUE(waitUntil([] { return g_updateWorker.state.load() == WORKER_POLLING; }, 2000));

  // The log file holds the run's lines in order, each with the date and time; stopping the
  // worker and then the logger writes every line logged so far.
  StopUpdateWorker();
  // The logger stops after the worker, so the lines of the run are in the file before it is read.
  StopLogger();
  std::vector<std::string> lines = logFileLines();
  const char *expected[] = {"Radio found on COM ", "Getting ready to start update.", "Starting update",
                            "Firmware update completed"};
  size_t next = 0;
  for (const std::string &line : lines) {
    EXPECT_TRUE(IsStampedFileLine(line)) << line;
    // next moves on only when the current expected phrase is found. The four phrases must come in
    // this order, but other lines may sit between them, and every line must still carry its stamp.
    if (next < 4 && line.find(expected[next]) != std::string::npos) ++next;
  }
  EXPECT_EQ(next, 4u);
}

TEST_F(WorkerTest, AKeyRunningTheImageIsNotWritten) {
  keysim::KeyConfig current = AttachedKeyConfig();
  // The same application version that a completed run reports after flashing, so the run ends
  // before any bootloader command 'b' is sent.
  current.appVersion = 0x102E;
  keysim::SimulatedKey &key = addKey(current);
  startWorker();
  ASSERT_TRUE(waitForProbedKey());
  std::vector<DialogEvent> events = RunToOutcome(*m_dialog);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, WM_KEY_ALREADY_UPDATED);
  EXPECT_EQ(events[0].lParam, static_cast<LPARAM>(WM_KEY_ALREADY_UPDATED));
  EXPECT_EQ(events[0].failReason, "RUV Ivure Raravazo version 1.46 already loaded");
  EXPECT_TRUE(m_dialog->waitForListLine("Radio already has version 1.46 of RUV Ivure Raravazo", 1000));
  EXPECT_EQ(countCommands(key, 'b'), 0);
  EXPECT_EQ(key.flashWrites(), 0);
}

TEST_F(WorkerTest, ABootloaderOfMajorZeroGetsReopenOptionsAndRefusesTheImage) {
  keysim::KeyConfig old = AttachedKeyConfig();
  // The run must refuse the image before writing flash and end with the engine start failure.
  old.bootloaderVersion = 0x0020;
  keysim::SimulatedKey &key = addKey(old);
  startWorker();
  ASSERT_TRUE(waitForProbedKey());
  std::vector<DialogEvent> events = RunToOutcome(*m_dialog);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, WM_UPDATE_FAILED);
  EXPECT_EQ(events[0].failReason, "Couldn't start update engine...");
  EXPECT_TRUE(m_dialog->waitForListLine("Cannot load firmware image with version 0x102E on bootloader 0x0020", 1000));
  EXPECT_EQ(key.flashWrites(), 0);
}

TEST_F(WorkerTest, AKeyThatChangesToSnifferFirmwareAsksForAPowerCycleBeforeDone) {
  keysim::KeyConfig config = AttachedKeyConfig();
  // After flashing, the key comes back with application type 2 instead of 129, which this run
  // reports as sniffer firmware.
  config.appTypeAfterFlash = 2;
  addKey(config);
  startWorker();
  ASSERT_TRUE(waitForProbedKey());
  std::vector<DialogEvent> events = RunToOutcome(*m_dialog);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, WM_UPDATE_DONE);
  // Win32TakeMessageBoxRecords returns the message boxes the program showed, so exactly one box
  // means the power cycle prompt was shown once.
  std::vector<Win32MessageBoxRecord> boxes = Win32TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Power cycle necessary");
  EXPECT_EQ(boxes[0].text, "Key was updated to sniffer firmware.\nPlease power cycle the radio");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_SYSTEMMODAL));
  EXPECT_TRUE(m_dialog->waitForListLine("Power cycle is necessary after update to sniffer firmware.", 1000));
}

// The file's lines without their date and time, for lines that carry them.
std::vector<std::string> FileTexts(const std::vector<std::string> &lines) {
  std::vector<std::string> texts;
  for (const std::string &line : lines) {
    EXPECT_TRUE(IsStampedFileLine(line)) << line;
    // The stamp is 20 characters long and the trailing '\r' is one more. For example, a
    // 30-character line yields its 9 characters of text.
    if (IsStampedFileLine(line)) texts.push_back(line.substr(20, line.size() - 21));
  }
  return texts;
}

// A run as support reads it from the log file alone: the key, each step, and the outcome with
// the step it failed at and why.
struct StoryCase {
  const char *name;
  // Runs after the probe and after the key has gone quiet, so faults set here reach only the
  // update run.
  std::function<void(keysim::SimulatedKey &)> arrange;  // after the probe
  // Each entry must equal a whole line of the file, with the stamp removed, and the lines must
  // come in this order.
  std::vector<std::string> story;                       // in this order, "%d" the COM number
};

// gtest uses this overload to name a case in its output instead of dumping the struct's bytes.
void PrintTo(const StoryCase &story, std::ostream *out) { *out << story.name; }

class LogFileStory : public WorkerTest, public ::testing::WithParamInterface<StoryCase> {};

TEST_P(LogFileStory, NamesTheKeyEveryStepAndTheOutcomeWithItsReason) {
  const StoryCase &story = GetParam();
  keysim::SimulatedKey &key = addKey(AttachedKeyConfig(), {}, "SUPPORT42");
  startWorker();
  ASSERT_TRUE(waitForProbedKey());
  // The probe's traffic must finish before arrange changes the faults, or the probe itself could
  // meet them.
  ASSERT_TRUE(key.waitUntilQuiet(3000));
  int port = g_nKeyComPort.load();
  std::string ttyName = key.device().ttyName();
  story.arrange(key);
  ASSERT_EQ(RunToOutcome(*m_dialog).size(), 1u);
  ASSERT_TRUE(waitUntil([] { return g_updateWorker.state.load() == WORKER_POLLING; }, 3000));
  StopUpdateWorker();
  StopLogger();
  std::vector<std::string> texts = FileTexts(logFileLines());

  std::string identity = "Key on COM " + std::to_string(port) + ": USB serial number SUPPORT42, device node ";
  auto found =
      std::find_if(texts.begin(), texts.end(), [&](const std::string &text) { return text.rfind(identity, 0) == 0; });
  ASSERT_NE(found, texts.end()) << identity;
  // The identity line must end with the key's tty name, the device node it names.
  EXPECT_TRUE(found->size() > ttyName.size() &&
              found->compare(found->size() - ttyName.size(), ttyName.size(), ttyName) == 0)
      << *found;
  size_t next = 0;
  std::string all;
  for (const std::string &text : texts) {
    all += text + "\n";
    // Once every story line has matched, the remaining lines are only added to all, for the
    // failure message.
    if (next == story.story.size()) continue;
    char wanted[400];
    // Story lines without "%d" ignore the extra port argument. Lines longer than the 400-byte
    // buffer are cut off and so cannot match.
    std::snprintf(wanted, sizeof wanted, story.story[next].c_str(), port);
    if (text == wanted) ++next;
  }
  EXPECT_EQ(next, story.story.size()) << "missing: " << (next < story.story.size() ? story.story[next] : "") << "\n"
                                      << all;
  // The outcome closes the run's story.
  char last[400];
  std::snprintf(last, sizeof last, story.story.back().c_str(), port);
  // The outcome must be the very last line of the file, not just somewhere after the other lines.
  EXPECT_EQ(texts.back(), last);
}

// The closing line of a story for runs that stopped after flashing began, when the key may be left
// in its bootloader.
const char *kKeepPlugged =
    "The update stopped after the key began to take the new firmware, so the key may now be in its bootloader. "
    "Do not unplug it: an update started again repairs it.";

INSTANTIATE_TEST_SUITE_P(
    Runs, LogFileStory,
    ::testing::Values(
        StoryCase{"Completed",
                  [](keysim::SimulatedKey &) {},
                  {"Radio found on COM %d", "Getting ready to start update.", "Starting update",
                   "Putting key in bootloader mode", "In bootloader - about to write to flash memory",
                   "In bootloader - waiting on response to flash write command", "Rebooting to application firmware",
                   "Update complete", "Firmware update completed",
                   "Update completed: key runs RUV Ivure Raravazo version 1.46, Bootloader version 1.32"}},
        StoryCase{"FlashRefused",
                  [](keysim::SimulatedKey &key) {
                    keysim::KeyFaults faults;
                    faults.errorAnswer = "p";
                    key.setFaults(faults);
                  },
                  {"Radio found on COM %d", "Starting update", "Putting key in bootloader mode",
                   "In bootloader - about to write to flash memory", "Key didn't accept flash write command",
                   "Couldn't start update for key on COM #%d ...",
                   "Update failed - Couldn't start update engine... - at step \"In bootloader - waiting on response to "
                   "flash write command\": Key didn't accept flash write command",
                   kKeepPlugged}},
        StoryCase{"VanishesDuringFlashWrite",
                  [](keysim::SimulatedKey &key) {
                    KeySetTimeDivisor(4);  // the 40 s flash reply wait, in 10 s
                    keysim::KeyFaults faults;
                    faults.vanishDuringFlash = true;
                    key.setFaults(faults);
                  },
                  {"Radio found on COM %d", "Starting update", "Putting key in bootloader mode",
                   "In bootloader - about to write to flash memory", "Key didn't respond to flash write command",
                   "Couldn't start update for key on COM #%d ...",
                   "Update failed - Couldn't start update engine... - at step \"In bootloader - waiting on response to "
                   "flash write command\": Key didn't respond to flash write command",
                   kKeepPlugged}}),
    [](const ::testing::TestParamInfo<StoryCase> &info) { return std::string(info.param.name); });

// Runs one update on a key with faults and checks the reason and the worker's return to polling.
struct FailureCase {
  const char *name;
  std::function<void(WorkerTest &, keysim::SimulatedKey &)> arrange;  // after the probe
  const char *reason;
  const char *listLine;
  // An empty fileLine skips the log file check. When it is set, the line must appear exactly once.
  const char *fileLine = "";
  // The key had begun to take the image and may sit in its bootloader: the user is told to
  // leave it plugged in.
  bool keyMayBeInBootloader = false;
};

void PrintTo(const FailureCase &failure, std::ostream *out) { *out << failure.name; }

class WorkerFailures : public WorkerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WorkerFailures, EndInTheirReasonAndBackAtPolling) {
  const FailureCase &failure = GetParam();
  keysim::SimulatedKey &key = addKey(AttachedKeyConfig());
  startWorker();
  ASSERT_TRUE(waitForProbedKey());
  ASSERT_TRUE(key.waitUntilQuiet(3000));
  // arrange gets the fixture as well as the key, so a case can use its static helpers.
  failure.arrange(*this, key);
  std::vector<DialogEvent> events = RunToOutcome(*m_dialog);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, WM_UPDATE_FAILED);
  EXPECT_EQ(events[0].lParam, static_cast<LPARAM>(WM_UPDATE_FAILED));
  EXPECT_EQ(events[0].failReason, failure.reason);
  // The flag the worker publishes must match the case's flag. Only the cases that stop after
  // flashing began set it to true.
  EXPECT_EQ(g_bKeyMayBeInBootloader.load(), failure.keyMayBeInBootloader);
  // An empty listLine means the case checks no list line.
  if (failure.listLine[0] != '\0') {
    EXPECT_TRUE(m_dialog->waitForListLine(failure.listLine, 1000)) << failure.listLine;
  }
  EXPECT_TRUE(waitUntil([] { return g_updateWorker.state.load() == WORKER_POLLING; }, 3000));
  // The worker must release the image buffer it holds for the run once it is back at polling.
  EXPECT_TRUE(waitUntil([] { return g_updateWorker.firmwareBuffer.load() == nullptr; }, 3000));
  // A zero wait checks the list as it stands, since the outcome has already come.
  EXPECT_FALSE(m_dialog->waitForListLine("Update complete", 0));
  if (failure.fileLine[0] != '\0') {
    // The log file is read only after the worker and the logger stop, so every line of the run has
    // been written.
    StopUpdateWorker();
    StopLogger();
    std::vector<std::string> lines = logFileLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string &line) { return line.find(failure.fileLine) != std::string::npos; }),
              1)
        << failure.fileLine;
  }
}

// Holds the port handle opened by the PortHeldElsewhere case. It stays open through the run, so
// the update cannot open the port.
HANDLE g_holder = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Outcomes, WorkerFailures,
    ::testing::Values(
        FailureCase{"NoImageBuffer", [](WorkerTest &, keysim::SimulatedKey &) { UpdateWorkerFailNextAllocation(); },
                    "Unable to open firmware image file", "Unable to open firmware image file"},
        FailureCase{"PortHeldElsewhere",
                    [](WorkerTest &, keysim::SimulatedKey &) {
                      // The probe closes its connection only after publishing the key.
                      std::string name = "\\\\.\\COM" + std::to_string(g_nKeyComPort.load());
                      // The open is retried for up to 5 s because the probe may still hold the
                      // port. Each failed try stores INVALID_HANDLE_VALUE, and the loop ends on
                      // the first handle that opens.
                      ASSERT_TRUE(WorkerTest::waitUntil(
                          [&] {
                            g_holder = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                   OPEN_EXISTING, 0, nullptr);
                            return g_holder != INVALID_HANDLE_VALUE;
                          },
                          5000));
                    },
                    "Couldn't communicate with key.", "Unable to open interface to update key"},
        FailureCase{"KeyStopsAnswering",
                    [](WorkerTest &, keysim::SimulatedKey &key) {
                      keysim::KeyFaults faults;
                      // With the probe already done, only the run's own version query meets the
                      // silence.
                      faults.noAnswer = "v";
                      key.setFaults(faults);
                    },
                    "Unable to query key F/W version", "Unable to query key for existing firmware version."},
        FailureCase{"FlashRefused",
                    [](WorkerTest &, keysim::SimulatedKey &key) {
                      keysim::KeyFaults faults;
                      // An error answer to 'p' makes the key refuse the flash write after it has
                      // entered its bootloader.
                      faults.errorAnswer = "p";
                      key.setFaults(faults);
                    },
                    "Couldn't start update engine...", "Key didn't accept flash write command", "", true},
        FailureCase{"VanishesDuringFlashWrite",
                    [](WorkerTest &, keysim::SimulatedKey &key) {
                      KeySetTimeDivisor(4);  // the 40 s flash reply wait, in 10 s
                      keysim::KeyFaults faults;
                      faults.vanishDuringFlash = true;
                      key.setFaults(faults);
                    },
                    "Couldn't start update engine...", "", "", true},
        FailureCase{"UnplugBeforeBootloader", [](WorkerTest &, keysim::SimulatedKey &key) { key.unplug(); },
                    "Couldn't communicate with key.", "Unable to open interface to update key"},
        FailureCase{"GarbageRebootReply",
                    [](WorkerTest &, keysim::SimulatedKey &key) {
                      keysim::KeyFaults faults;
                      // The reply to the reboot command 'B' is replaced, and the listed garbage
                      // comes before replies, so the run cannot read the reboot answer.
                      faults.replaceReply['B'] = "B X";
                      faults.garbageBefore = {"zz", "\x81\x82", "hello"};
                      key.setFaults(faults);
                    },
                    "Couldn't start update engine...", "Key didn't respond to reboot command after update", "", true},
        // The key took the image and its restart, then answers without running the image.
        FailureCase{"BackInItsBootloader",
                    [](WorkerTest &, keysim::SimulatedKey &key) {
                      keysim::KeyFaults faults;
                      // The key accepts the image and its restart, but comes back answering from
                      // its bootloader.
                      faults.bootloaderAfterReboot = true;
                      key.setFaults(faults);
                    },
                    "Key is still in its bootloader after the update",
                    "Key is still in its bootloader after the update",
                    " was not updated: Key is still in its bootloader after the update", true},
        FailureCase{"BackWithItsOldVersion",
                    [](WorkerTest &, keysim::SimulatedKey &key) {
                      keysim::KeyFaults faults;
                      // The key restarts after the flash but still reports its old application
                      // version.
                      faults.keepOldVersion = true;
                      key.setFaults(faults);
                    },
                    "Key runs version 1.44 after the update, not 1.46",
                    "Key runs version 1.44 after the update, not 1.46",
                    " was not updated: Key runs version 1.44 after the update, not 1.46"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// A key of bootloader major 1 that leaves the bus when it restarts; the version query that
// decides the options goes unanswered, so the run follows the key through re-enumeration.
keysim::SimulatedKey &AddReenumeratingKey(WorkerTest &test, const std::string &stayAwayAfter) {
  keysim::KeyConfig config = AttachedKeyConfig();
  // The key leaves the bus on every restart, and each restart takes 800 ms, so the run has to
  // follow its re-enumeration.
  config.reenumerate = keysim::KeyConfig::Reenumerate::kAlways;
  config.restartMs = 800;
  keysim::SimulatedKey &key = test.addKey(config);
  test.startWorker();
  EXPECT_TRUE(test.waitForProbedKey());
  EXPECT_TRUE(key.waitUntilQuiet(3000));
  KeySetTimeDivisor(4);  // the re-enumeration budget and the reopen attempts, in a quarter
  keysim::KeyFaults faults;
  faults.dropNth['v'] = {2};  // the run's first query answers, the bootloader check does not
  // An empty string lets the key come back after each restart. "B" keeps it away after the restart
  // for its reboot command.
  faults.stayAwayAfter = stayAwayAfter;
  key.setFaults(faults);
  return key;
}

TEST_F(WorkerTest, AKeyThatReenumeratesIsFollowedAndUpdated) {
  keysim::SimulatedKey &key = AddReenumeratingKey(*this, "");
  std::vector<DialogEvent> events = RunToOutcome(*m_dialog);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, WM_UPDATE_DONE);
  EXPECT_EQ(events[0].appVersion, 0x102E);
  EXPECT_EQ(key.flashWrites(), 1);
  // Two restarts: one into the bootloader and one back into the application.
  EXPECT_EQ(key.restarts(), 2);
  // Every line of the run is in once its last one is; none of them is a caution.
  ASSERT_TRUE(m_dialog->waitForListLine("Firmware update completed", 5000));
  // A zero wait is enough here because the completion line, waited for above, is the run's last.
  EXPECT_FALSE(m_dialog->waitForListLine("Caution", 0));
}

TEST_F(WorkerTest, AKeyThatStaysAwayAfterItsRebootFailsTheRun) {
  AddReenumeratingKey(*this, "B");
  std::vector<DialogEvent> events = RunToOutcome(*m_dialog);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, WM_UPDATE_FAILED);
  EXPECT_EQ(events[0].failReason, "Couldn't start update engine...");
  EXPECT_TRUE(m_dialog->waitForListLine("Caution - Key failed to re-enumerate while rebooting to app", 5000));
  EXPECT_TRUE(m_dialog->waitForListLine("Unable to re-open serial port after key rebooted to application", 5000));
}

TEST_F(WorkerTest, StoppingDuringARunReturnsWithinItsBudget) {
  keysim::KeyFaults faults;
  faults.noAnswer = "p";  // the run then waits 40 s for the flash reply
  addKey(AttachedKeyConfig(), faults);
  startWorker();
  ASSERT_TRUE(waitForProbedKey());
  ASSERT_EQ(SendToUpdateWorker(WM_START_UPDATE, 0, 0), 0);
  // Waits until the run is inside the 40 s flash reply wait, so the stop below interrupts it.
  ASSERT_TRUE(m_dialog->waitForListLine("In bootloader - about to write to flash memory", 30000));
  auto start = std::chrono::steady_clock::now();
  StopUpdateWorker();
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Stopping must return within 7 s, far short of the 40 s the pending wait would otherwise take.
  EXPECT_LT(elapsed.count(), 7000);
}

}  // namespace
