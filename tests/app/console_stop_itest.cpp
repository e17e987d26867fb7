// vurova2-console asked to stop (Ctrl+C, SIGTERM, a closed terminal's SIGHUP) and raising the
// worker's boxes with nobody to click them: it never leaves a half-written key silently and never
// waits for a click.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "keysim/device_tree.h"
#include "keysim/simulated_key.h"
#include "support/console_process.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ConsoleStop : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/vurova2-console-stop-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_data = folder;
  }
  void TearDown() override {
    // The simulated key is released before its data folder is removed.
    m_key.reset();
    // The folder name comes from mkdtemp and holds no single quote, so quoting it keeps the shell
    // command to exactly one path.
    std::string command = "rm -rf '" + m_data + "'";
    (void)std::system(command.c_str());
  }
  // A shortened restart keeps the key's reboots quick. Any key plugged earlier is destroyed when
  // the pointer is replaced. EXPECT_TRUE rather than ASSERT_TRUE is needed because ASSERT only
  // compiles in functions returning void, and this one returns a reference.
  keysim::SimulatedKey &plugKey(keysim::KeyFaults faults = {}) {
    keysim::KeyConfig config;
    config.restartMs = 500;
    m_key = std::make_unique<keysim::SimulatedKey>(m_tree, config, faults, keysim::KeyIdentity("SIM0001"));
    EXPECT_TRUE(m_key->plugIn());
    return *m_key;
  }
  // The console sees only the fake tree's sys and dev roots, and its data folder is this test's
  // temporary one, so its stderr file and log land under m_data.
  std::unique_ptr<ConsoleProcess> start(const std::vector<std::string> &arguments) {
    return std::make_unique<ConsoleProcess>(m_tree.sysRoot(), m_tree.devRoot(), m_data, arguments);
  }
  std::string stderrText() const { return ReadFile(m_data + "/stderr"); }
  // The log sits under the data folder in a product-named subfolder; the test reads it after the
  // console has finished.
  std::string logText() const {
    return ReadFile(m_data + "/Quillon Labs/VARovu Viz 2.0 Ididur Idudari/VARovu Viz 2.0 Ididur Idudari.log");
  }
  // m_tree is declared before m_key, so even without TearDown the key that refers to the tree is
  // destroyed first.
  keysim::FakeDeviceTree m_tree{false};
  std::unique_ptr<keysim::SimulatedKey> m_key;
  std::string m_data;
};

// The key holds its reply to the flash write this long: the window in which requests arrive.
constexpr int kHeldFlashReplyMs = 6000;

// Only replies to commands starting with 'p' are held, for kHeldFlashReplyMs, which keeps the
// console inside its writing phase long enough to signal it.
keysim::KeyFaults HoldFlashReply() {
  keysim::KeyFaults faults;
  faults.lateReplyMs['p'] = kHeldFlashReplyMs;
  return faults;
}

// The console must give this exact text both in its stop_deferred event and as a line on stderr.
const char kWarning[] =
    "Writing the firmware: stopping now leaves the key in its bootloader. Press Ctrl+C again to stop anyway.";

// Each case starts a fresh console with no key plugged, and signals it only after its first
// "situation" event, while it waits for a key.
TEST_F(ConsoleStop, BeforeTheBootloaderEveryRequestStopsAtOnceAndNothingIsWritten) {
  struct Case {
    const char *name;
    int signalNumber;
    int burst;  // how many times it is sent at once
  };
  for (const Case &c : {Case{"Ctrl+C", SIGINT, 1}, Case{"SIGTERM", SIGTERM, 1}, Case{"SIGHUP", SIGHUP, 1},
                        Case{"Ctrl+C many times", SIGINT, 20}}) {
    SCOPED_TRACE(c.name);
    // No key: the console waits for one; the request ends the wait.
    auto console = start({"--json", "--wait", "60"});
    ASSERT_TRUE(console->waitFor("situation", 10000).is_object());
    for (int i = 0; i < c.burst; ++i) console->signal(c.signalNumber);
    // The exit code is 130 for SIGTERM and SIGHUP as well as for SIGINT. The 20-signal burst must
    // still give exactly one "stopped" event.
    EXPECT_EQ(console->finish(10000), 130);
    json stopped = console->waitFor("stopped", 0);
    ASSERT_TRUE(stopped.is_object());
    EXPECT_EQ(stopped["key_may_be_in_bootloader"], false);
    EXPECT_EQ(stopped["text"], "Update stopped before anything was written");
    EXPECT_EQ(console->count("stopped"), 1);
    // The final event repeats the process's exit code.
    EXPECT_EQ(console->events().back()["exit_code"], 130);
    EXPECT_NE(stderrText().find("Update stopped before anything was written\n"), std::string::npos);
  }
}

// The second 'v' command, the update's version query, is answered 1500 ms late, so the SIGINT
// lands after update_started but before the bootloader step.
TEST_F(ConsoleStop, AnUpdateAskedForButNotYetCommittedNeverSendsTheKeyToItsBootloader) {
  keysim::KeyFaults faults;
  faults.lateReplyMs['v'] = 1500;  // the update's version query, before the bootloader
  faults.onlyNth['v'] = {2};
  keysim::SimulatedKey &key = plugKey(faults);
  auto console = start({"--json", "--wait", "30"});
  ASSERT_TRUE(console->waitFor("update_started", 15000).is_object());
  console->signal(SIGINT);
  EXPECT_EQ(console->finish(15000), 130);
  EXPECT_EQ(console->waitFor("stopped", 0)["key_may_be_in_bootloader"], false);
  EXPECT_EQ(console->count("phase"), 0);
  EXPECT_EQ(console->count("failed"), 0);
  // Waiting for the key to go quiet lets any command still in flight be recorded before commands()
  // is checked for one starting with 'b'.
  key.waitUntilQuiet(2000);
  for (const std::string &command : key.commands()) EXPECT_NE(command.substr(0, 1), "b") << command;
  EXPECT_FALSE(key.inBootloader());
  EXPECT_NE(logText().find("Update stopped before anything was written"), std::string::npos);
}

TEST_F(ConsoleStop, DuringTheWriteTheFirstRequestWarnsAndTheUpdateGoesOn) {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    plugKey(HoldFlashReply());
    auto console = start({"--json", "--wait", "30"});
    json writing;
    // Phase events other than "writing" are skipped. A timeout returns a non-object, which ends
    // the loop and fails the ASSERT below.
    while ((writing = console->waitFor("phase", 20000)).is_object() && writing["phase"] != "writing") {
    }
    ASSERT_TRUE(writing.is_object());
    console->signal(signalNumber);
    json deferred = console->waitFor("stop_deferred", 5000);
    ASSERT_TRUE(deferred.is_object());
    EXPECT_EQ(deferred["text"], kWarning);
    // The first request is only deferred, so the update runs to completion once the key's held
    // reply arrives, well inside the 60 s allowed.
    EXPECT_EQ(console->finish(60000), 0);
    EXPECT_TRUE(console->waitFor("completed", 0).is_object());
    EXPECT_EQ(console->count("stopped"), 0);
    EXPECT_NE(stderrText().find(std::string(kWarning) + "\n"), std::string::npos);
    // The key is unplugged so the next signal's round plugs a fresh one.
    m_key.reset();
  }
}

TEST_F(ConsoleStop, ASecondRequestDuringTheWriteStopsAndSaysTheKeyMayWaitInItsBootloader) {
  keysim::SimulatedKey &key = plugKey(HoldFlashReply());
  auto console = start({"--json", "--wait", "30"});
  json writing;
  while ((writing = console->waitFor("phase", 20000)).is_object() && writing["phase"] != "writing") {
  }
  ASSERT_TRUE(writing.is_object());
  auto asked = Clock::now();
  console->signal(SIGINT);
  ASSERT_TRUE(console->waitFor("stop_deferred", 5000).is_object());
  console->signal(SIGINT);
  // The second request stops the run without waiting for the key.
  EXPECT_EQ(console->finish(10000), 130);
  // Stopped, not waited out: the key still held its reply.
  EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(kHeldFlashReplyMs));
  json stopped = console->waitFor("stopped", 0);
  ASSERT_TRUE(stopped.is_object());
  EXPECT_EQ(stopped["key_may_be_in_bootloader"], true);
  std::string advice = stopped["text"];
  EXPECT_NE(advice.find("may now be in its bootloader"), std::string::npos);
  EXPECT_NE(advice.find("run vurova2-console again to repair it"), std::string::npos);
  EXPECT_EQ(console->events().back()["exit_code"], 130);
  EXPECT_NE(stderrText().find(advice), std::string::npos);
  // The log line is a fixed prefix followed by the same advice text shown on stderr.
  EXPECT_NE(logText().find("Update stopped on request while the key was being written - " + advice), std::string::npos);
  // Stopping mid-write leaves the simulated key in its bootloader, as the advice says.
  EXPECT_TRUE(key.inBootloader());
}

TEST_F(ConsoleStop, TheWorkersBoxIsANoticeAnsweredByItsDefaultAndTheRunEndsByItself) {
  // The key answers its probe, then not the update's version query: the run's "Cannot talk to key".
  keysim::KeyFaults faults;
  // Only the second 'v' command goes unanswered; the first, the probe, is answered normally.
  faults.noAnswer = "v";
  faults.onlyNth['v'] = {2};
  plugKey(faults);
  auto console = start({"--json", "--wait", "30"});
  // Exit code 1 means the run ends by itself with no one answering the box.
  EXPECT_EQ(console->finish(60000), 1);
  json notice = console->waitFor("notice", 0);
  ASSERT_TRUE(notice.is_object());
  EXPECT_EQ(notice["caption"], "Cannot talk to key");
  EXPECT_EQ(notice["text"], "Cannot talk to key for update.\nPlease click OK, then re-insert key and try again");
  // The notice comes before the outcome it led to.
  json failed = console->waitFor("failed", 0);
  ASSERT_TRUE(failed.is_object());
  EXPECT_EQ(failed["kind"], "no_answer");
  std::string errors = stderrText();
  // On stderr the notice is "caption: text", with the text's line break turned into a space, for
  // example "...for update.\nPlease..." becomes "...for update. Please...".
  EXPECT_NE(errors.find("Cannot talk to key: Cannot talk to key for update. Please click OK, then re-insert key and "
                        "try again\n"),
            std::string::npos)
      << errors;
  // No box was raised, not even the stand-in's printed one.
  EXPECT_EQ(errors.find("[message box]"), std::string::npos) << errors;
}

}  // namespace
