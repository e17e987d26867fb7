// vurova2-console --json against simulated keys: every line on stdout is one JSON object, and
// the events a script reads carry the fields the README promises.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "keysim/device_tree.h"
#include "keysim/simulated_key.h"
#include "support/console_keys_fixture.h"

namespace {

using nlohmann::json;

struct ConsoleRun {
  int exitCode = -1;
  std::vector<json> events;
  std::vector<std::string> badLines;  // stdout lines that are no JSON object
  // The first event of that name; null when there is none.
  json first(const std::string &name) const {
    for (const json &event : events) {
      if (event.value("event", "") == name) return event;
    }
    return nullptr;
  }
  // The last event of that name (the situation the run ended on); null when there is none.
  json last(const std::string &name) const {
    json found;
    for (const json &event : events) {
      if (event.value("event", "") == name) found = event;
    }
    return found;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const json &event : events) names.push_back(event.value("event", ""));
    return names;
  }
};

class ConsoleJson : public ConsoleWithKeys {
 protected:
  // Runs the console with these arguments, killed after `seconds`; stderr goes to the data folder.
  ConsoleRun run(const std::string &arguments, int seconds = 120) {
    std::string command = "VUROVA2_SYSFS_ROOT='" + m_tree.sysRoot() + "' VUROVA2_DEV_ROOT='" + m_tree.devRoot() +
                          "' XDG_DATA_HOME='" + m_data + "' timeout " + std::to_string(seconds) +
                          " '" VUROVA2_CONSOLE "' " + arguments + " 2>'" + m_data + "/stderr'";
    ConsoleRun result;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char *line = nullptr;
    size_t size = 0;
    ssize_t length;
    while ((length = getline(&line, &size, pipe)) > 0) {
      std::string text(line, static_cast<size_t>(length));
      if (!text.empty() && text.back() == '\n') text.pop_back();
      json event = json::parse(text, nullptr, false);
      if (event.is_discarded() || !event.is_object() || !event.contains("event"))
        result.badLines.push_back(text);
      else
        result.events.push_back(event);
    }
    free(line);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }
};

void ExpectStart(const ConsoleRun &run) {
  json start = run.first("start");
  ASSERT_TRUE(start.is_object());
  EXPECT_EQ(run.events.front()["event"], "start");
  EXPECT_EQ(start["program"].get<std::string>().rfind("VARovu Viz 2.0 Ididur Idudari V", 0), 0u) << start["program"];
  EXPECT_TRUE(start["version"].is_string());
  EXPECT_TRUE(start["app_type"].is_number_integer());
  EXPECT_TRUE(start["test_build"].is_boolean());
  EXPECT_NE(start["log_file"].get<std::string>().find(".log"), std::string::npos);
  json last = run.events.back();
  EXPECT_EQ(last["event"], "exit");
  EXPECT_EQ(last["exit_code"], run.exitCode);
}

TEST_F(ConsoleJson, AWholeUpdateIsStartSituationPhasesInOrderAndCompleted) {
  keysim::SimulatedKey &key = addKey("SIM0001");
  ConsoleRun result = run("--json --wait 30");
  EXPECT_TRUE(result.badLines.empty()) << result.badLines.front();
  EXPECT_EQ(result.exitCode, 0);
  ExpectStart(result);
  json situation = result.last("situation");
  ASSERT_TRUE(situation.is_object());
  EXPECT_EQ(situation["situation"], "updatable");
  EXPECT_EQ(situation["keys"], 1);
  EXPECT_GT(situation["com"].get<int>(), 0);
  EXPECT_EQ(situation["device"], m_tree.devRoot() + "/" + key.device().ttyName());
  EXPECT_EQ(situation["bootloader"], "Bootloader version 1.32");
  EXPECT_EQ(situation["firmware_version"], "1.44");
  EXPECT_EQ(situation["app_type"], 129);
  EXPECT_EQ(situation["update_offered"], true);
  EXPECT_EQ(situation["status"], "Click 'Start Update' to begin.");

  json started = result.first("update_started");
  ASSERT_TRUE(started.is_object());
  EXPECT_EQ(started["version"], result.first("start")["version"]);

  std::vector<std::string> phases;
  long previousMs = -1;
  for (const json &event : result.events) {
    if (event["event"] != "phase") continue;
    phases.push_back(event["phase"]);
    EXPECT_FALSE(event["text"].get<std::string>().empty());
    EXPECT_GE(event["ms"].get<long>(), previousMs);
    previousMs = event["ms"];
  }
  EXPECT_EQ(phases,
            (std::vector<std::string>{"bootloader_entry", "waiting_for_key", "writing", "rebooting", "confirming"}));

  json completed = result.first("completed");
  ASSERT_TRUE(completed.is_object());
  EXPECT_EQ(completed["text"], "Update completed!!");
  EXPECT_EQ(completed["firmware_version"], result.first("start")["version"]);
  EXPECT_EQ(completed["app_type"], 129);
  EXPECT_EQ(completed["bootloader"], "Bootloader version 1.32");
  EXPECT_GE(completed["ms"].get<long>(), previousMs);
  EXPECT_EQ(result.names().back(), "exit");
  EXPECT_EQ(result.names()[result.names().size() - 2], "completed");
}

TEST_F(ConsoleJson, AFailedWriteSaysItsReasonAndKind) {
  keysim::KeyFaults refused;
  refused.errorAnswer = "p";
  addKey("SIM0001", refused);
  ConsoleRun result = run("--json --wait 30");
  EXPECT_TRUE(result.badLines.empty()) << result.badLines.front();
  EXPECT_EQ(result.exitCode, 1);
  ExpectStart(result);
  json failed = result.first("failed");
  ASSERT_TRUE(failed.is_object());
  EXPECT_EQ(failed["kind"], "engine_failed");
  EXPECT_EQ(failed["reason"], "Couldn't start update engine...");
  EXPECT_EQ(failed["text"], "Update failed - Couldn't start update engine...");
  EXPECT_TRUE(result.first("completed").is_null());
  json lastPhase;
  for (const json &event : result.events)
    if (event["event"] == "phase") lastPhase = event;
  EXPECT_EQ(lastPhase["phase"], "writing");
}

TEST_F(ConsoleJson, TwoKeysAreSeveralKeysAndNoUpdate) {
  addKey("SIM0001");
  addKey("SIM0002");
  ConsoleRun result = run("--json --wait 2");
  EXPECT_TRUE(result.badLines.empty()) << result.badLines.front();
  EXPECT_EQ(result.exitCode, 2);
  ExpectStart(result);
  json situation = result.last("situation");
  ASSERT_TRUE(situation.is_object());
  EXPECT_EQ(situation["situation"], "several_keys");
  EXPECT_EQ(situation["keys"], 2);
  EXPECT_EQ(situation["update_offered"], false);
  EXPECT_FALSE(situation.contains("com"));
  EXPECT_FALSE(situation.contains("bootloader"));
  json gaveUp = result.first("gave_up");
  ASSERT_TRUE(gaveUp.is_object());
  EXPECT_EQ(gaveUp["reason"], "no_single_key");
  EXPECT_EQ(gaveUp["seconds"], 2);
  EXPECT_TRUE(result.first("update_started").is_null());
}

TEST_F(ConsoleJson, AKeyHeldByAnotherProgramIsNotUsableWithItsCause) {
  keysim::SimulatedKey &key = addKey("SIM0001");
  std::string node = m_tree.devRoot() + "/" + key.device().ttyName();
  int holder = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0) << node;
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  ConsoleRun result = run("--json --wait 3");
  close(holder);
  EXPECT_TRUE(result.badLines.empty()) << result.badLines.front();
  EXPECT_EQ(result.exitCode, 4);
  ExpectStart(result);
  json situation = result.last("situation");
  ASSERT_TRUE(situation.is_object());
  EXPECT_EQ(situation["situation"], "not_usable");
  EXPECT_EQ(situation["cause"], "port_busy");
  EXPECT_EQ(situation["keys"], 1);
  EXPECT_GT(situation["com"].get<int>(), 0);
  EXPECT_EQ(situation["device"], node);
  EXPECT_EQ(situation["update_offered"], false);
  EXPECT_FALSE(situation["status"].get<std::string>().empty());
  EXPECT_FALSE(situation.contains("firmware"));
  EXPECT_EQ(result.first("gave_up")["reason"], "key_not_usable");
}

TEST_F(ConsoleJson, AUsageErrorIsOneObjectAndExitCode64) {
  ConsoleRun result = run("--json --bogus");
  EXPECT_TRUE(result.badLines.empty()) << result.badLines.front();
  EXPECT_EQ(result.exitCode, 64);
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0]["event"], "usage_error");
  EXPECT_EQ(result.events[0]["exit_code"], 64);
  EXPECT_EQ(result.events[0]["message"], "unknown argument \"--bogus\"");

  result = run("--wait soon --json");
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0]["event"], "usage_error");
  EXPECT_EQ(result.exitCode, 64);
}

// The log's folder belongs to the user whose data folder it is, also when root runs the console
// there: a log name that is a FIFO or a link is not written, the run is not held up by it and
// ends as it would, with the log's failure said once.
TEST_F(ConsoleJson, ALogNameThatIsAFifoOrALinkIsNotWrittenAndTheRunGoesOn) {
  std::string folder = m_data + "/Quillon Labs/VARovu Viz 2.0 Ididur Idudari";
  std::string log = folder + "/VARovu Viz 2.0 Ididur Idudari.log";
  std::string secret = m_data + "/secret";
  for (const char *kind : {"fifo", "link"}) {
    SCOPED_TRACE(kind);
    std::filesystem::remove_all(m_data + "/Quillon Labs");
    std::filesystem::create_directories(folder);
    {
      std::ofstream(secret) << "secret\n";
      chmod(secret.c_str(), 0600);
    }
    if (std::string(kind) == "fifo")
      ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    else
      ASSERT_EQ(symlink(secret.c_str(), log.c_str()), 0);
    // "--wait 1" ends after a second without a key: a run held by the log is killed at 20.
    ConsoleRun result = run("--json --wait 1", 20);
    EXPECT_EQ(result.exitCode, 2);
    json failed = result.first("log_file_failed");
    ASSERT_TRUE(failed.is_object());
    EXPECT_EQ(failed["log_file"], log);
    EXPECT_EQ(failed["error"], 5);
    EXPECT_EQ(result.first("gave_up")["reason"], "no_single_key");
    std::ifstream in(secret);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "secret\n");
  }
}

// A holder of the key's port names itself (prctl): its name reaches the status line, the log and
// the terminal escaped, so it can neither forge a log line nor drive the terminal.
TEST_F(ConsoleJson, AHoldersForgedNameForgesNoLineAndDrivesNoTerminal) {
  keysim::SimulatedKey &key = addKey("SIM0001");
  std::string node = m_tree.devRoot() + "/" + key.device().ttyName();
  // This process holds the port (the simulated key keeps its terminal open here too), under the
  // name a holder may give itself: at most 15 bytes.
  int holder = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0) << node;
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  char ownName[16] = {};
  prctl(PR_GET_NAME, ownName);
  prctl(PR_SET_NAME, "ab\r\x1b[2J\x1b[31mPWN");
  ConsoleRun plain = run("--wait 2");
  ConsoleRun result = run("--json --wait 2");
  prctl(PR_SET_NAME, ownName);
  close(holder);
  EXPECT_EQ(plain.exitCode, 4);
  const std::string shown = "ab\\x0D\\x1B[2J\\x1B[31mPWN";
  bool named = false;
  for (const std::string &line : plain.badLines) {
    EXPECT_EQ(line.find_first_of("\r\x1b"), std::string::npos) << line;
    named = named || line.find(shown) != std::string::npos;
  }
  EXPECT_TRUE(named) << ::testing::PrintToString(plain.badLines);
  json situation = result.last("situation");
  ASSERT_TRUE(situation.is_object());
  EXPECT_EQ(situation["cause"], "port_busy");
  EXPECT_NE(situation["status"].get<std::string>().find(shown), std::string::npos) << situation["status"];
  // Every line of the log begins with its own date: none was split into a forged one.
  std::ifstream log(m_data + "/Quillon Labs/VARovu Viz 2.0 Ididur Idudari/VARovu Viz 2.0 Ididur Idudari.log");
  std::string content((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_NE(content.find(shown), std::string::npos) << content;
  EXPECT_EQ(content.find('\x1b'), std::string::npos);
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a line without its CR LF end";
    std::string line = content.substr(start, end - start);
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    EXPECT_TRUE(line.size() > 20 && line[2] == '/' && line[5] == '/' && line[10] == ' ') << line;
    start = end + 2;
  }
}

}  // namespace
