// vurova2-console with several simulated keys: --list, --serial and --port, --all side by side,
// --station, and how each says which key a line is about.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "keysim/device_tree.h"
#include "keysim/simulated_key.h"
#include "support/console_keys_fixture.h"
#include "support/console_process.h"

namespace {

using nlohmann::json;

std::string ReadWhole(const std::string &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<json> EventsNamed(const std::vector<json> &events, const std::string &name) {
  std::vector<json> found;
  for (const json &event : events)
    if (event.value("event", "") == name) found.push_back(event);
  return found;
}

// The summary's entry for a key, by serial number; null when it is not there.
json SummaryOf(const std::vector<json> &events, const std::string &serial) {
  std::vector<json> summaries = EventsNamed(events, "summary");
  if (summaries.size() != 1) return nullptr;
  for (const json &key : summaries[0]["keys"])
    if (key.value("serial", "") == serial) return key;
  return nullptr;
}

class ConsoleKeys : public ConsoleWithKeys {
 protected:
  std::unique_ptr<ConsoleProcess> start(const std::vector<std::string> &arguments) {
    return std::make_unique<ConsoleProcess>(m_tree.sysRoot(), m_tree.devRoot(), m_data, arguments);
  }
  // Runs the console to its end (bounded, so a hang fails fast): its exit code.
  int run(const std::vector<std::string> &arguments, std::vector<json> *events, int timeoutMs = 90000) {
    auto console = start(arguments);
    int code = console->finish(timeoutMs);
    *events = console->events();
    return code;
  }
  std::string stderrText() const { return ReadWhole(m_data + "/stderr"); }
  std::string logText() const {
    return ReadWhole(m_data + "/Quillon Labs/VARovu Viz 2.0 Ididur Idudari/VARovu Viz 2.0 Ididur Idudari.log");
  }
};

TEST_F(ConsoleKeys, AllUpdatesEveryKeyOnceSideBySideAndEachLineNamesItsKey) {
  for (const char *serial : {"SIM0001", "SIM0002", "SIM0003"}) addKey(serial);
  std::vector<json> events;
  ASSERT_EQ(run({"--all", "--json", "--wait", "20"}, &events), 0) << stderrText();

  for (const auto &key : m_keys) EXPECT_EQ(key->flashWrites(), 1);
  // Every key was being written before the first one was done: the writes overlapped.
  std::set<std::string> writing;
  for (const json &event : events) {
    if (event.value("event", "") == "completed") break;
    if (event.value("event", "") == "phase" && event.value("phase", "") == "writing") writing.insert(event["serial"]);
  }
  EXPECT_EQ(writing, (std::set<std::string>{"SIM0001", "SIM0002", "SIM0003"}));
  // What a key's own console would say, with the key's serial number on it.
  for (const json &event : events) {
    std::string name = event.value("event", "");
    if (name == "start" || name == "summary" || name == "exit") continue;
    EXPECT_TRUE(event.contains("serial")) << event;
  }
  EXPECT_EQ(EventsNamed(events, "completed").size(), 3u);
  EXPECT_EQ(EventsNamed(events, "result").size(), 3u);
  for (const char *serial : {"SIM0001", "SIM0002", "SIM0003"}) {
    json entry = SummaryOf(events, serial);
    ASSERT_TRUE(entry.is_object()) << serial;
    EXPECT_EQ(entry["outcome"], "updated");
    EXPECT_EQ(entry["before"], "1.44");
    EXPECT_NE(entry["after"], "1.44");
    EXPECT_GE(entry["seconds"].get<int>(), 1);
  }
  EXPECT_EQ(events.back()["event"], "exit");
  EXPECT_EQ(events.back()["exit_code"], 0);

  // The shared log: each line is one run's, and names its key right after the time stamp.
  std::string log = logText();
  std::istringstream lines(log);
  std::string line;
  const std::regex tagged(R"(^(\d\d/\d\d/\d{4} )?(\d\d:\d\d:\d\d )?\[SIM000[123]\] )");
  std::map<std::string, int> completedLines;
  int count = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    ++count;
    EXPECT_TRUE(std::regex_search(line, tagged)) << line;
    EXPECT_EQ(line.find("[SIM000"), line.rfind("[SIM000")) << line;
    if (line.find("Update completed:") != std::string::npos) {
      completedLines[line.substr(line.find("[SIM"), 9)]++;
    }
  }
  EXPECT_GT(count, 30);
  EXPECT_EQ(completedLines.size(), 3u) << log;
}

TEST_F(ConsoleKeys, ASerialOrPortChoosesOneKeyAndTheOthersAreNeverOpened) {
  for (const char *serial : {"SIM0001", "SIM0002", "SIM0003"}) addKey(serial);
  std::vector<json> events;
  ASSERT_EQ(run({"--json", "--serial", "sim0002", "--wait", "20"}, &events), 0) << stderrText();
  EXPECT_EQ(m_keys[0]->receivedBytes(), "");
  EXPECT_EQ(m_keys[1]->flashWrites(), 1);
  EXPECT_EQ(m_keys[2]->receivedBytes(), "");
  json situation = EventsNamed(events, "situation").back();
  EXPECT_EQ(situation["keys"], 1);
  EXPECT_EQ(situation["situation"], "updatable");

  // The same key by its port, here only looked at.
  int port = situation["com"];
  ASSERT_EQ(run({"--json", "--no-update", "--port", "COM" + std::to_string(port), "--wait=20"}, &events), 0);
  EXPECT_EQ(EventsNamed(events, "situation").back()["situation"], "up_to_date");
  EXPECT_EQ(m_keys[0]->receivedBytes(), "");
  EXPECT_EQ(m_keys[2]->receivedBytes(), "");
}

TEST_F(ConsoleKeys, AChosenKeyThatIsNotThereIsSaidPlainlyAfterTheWait) {
  addKey("SIM0001");
  struct Case {
    std::vector<std::string> choice;
    const char *named;
  };
  for (const Case &c : {Case{{"--serial", "NOPE7"}, "serial number NOPE7"}, Case{{"--port", "com9"}, "COM 9"}}) {
    std::vector<std::string> arguments = {"--json", "--wait", "1"};
    arguments.insert(arguments.end(), c.choice.begin(), c.choice.end());
    std::vector<json> events;
    EXPECT_EQ(run(arguments, &events), 2);
    json gaveUp = EventsNamed(events, "gave_up").front();
    EXPECT_EQ(gaveUp["text"], std::string("No VUDire Key with ") + c.named + " was connected within 1 second.");
    EXPECT_EQ(m_keys[0]->receivedBytes(), "");
  }
}

// Three keys restart at once and come back under each other's device nodes: each run follows its
// own key by serial number and confirms it.
TEST_F(ConsoleKeys, KeysThatComeBackUnderEachOthersNodesAreEachFollowed) {
  std::vector<std::string> nodesBefore;
  for (int i = 0; i < 3; ++i) {
    keysim::KeyConfig config = QuickKey();
    config.reenumerate = keysim::KeyConfig::Reenumerate::kAlways;
    // The first to leave is the last back.
    config.restartMs = 2400 - 800 * i;
    // The run's options query (the key's third 'v', after the probe's and the run's first) goes
    // unanswered: the run then watches the key leave the bus and come back.
    keysim::KeyFaults faults;
    faults.noAnswer = "v";
    faults.onlyNth['v'] = {3};
    addKey("SIM000" + std::to_string(i + 1), faults, config);
    nodesBefore.push_back(m_keys.back()->device().ttyName());
  }
  std::vector<json> events;
  ASSERT_EQ(run({"--all", "--json", "--wait", "20"}, &events), 0) << stderrText();
  int moved = 0;
  for (size_t i = 0; i < m_keys.size(); ++i) {
    EXPECT_EQ(m_keys[i]->flashWrites(), 1);
    EXPECT_EQ(m_keys[i]->restarts(), 2);
    moved += m_keys[i]->device().ttyName() != nodesBefore[i] ? 1 : 0;
    EXPECT_EQ(SummaryOf(events, "SIM000" + std::to_string(i + 1))["outcome"], "updated");
  }
  EXPECT_GE(moved, 2);
}

TEST_F(ConsoleKeys, OneFailingKeyDoesNotStopTheOthersAndTheSummaryNamesIt) {
  keysim::KeyFaults refuseFlash;
  refuseFlash.errorAnswer = "p";
  addKey("SIM0001");
  addKey("SIM0002", refuseFlash);
  addKey("SIM0003");
  std::vector<json> events;
  EXPECT_EQ(run({"--all", "--json", "--wait", "20"}, &events), 1);
  EXPECT_EQ(SummaryOf(events, "SIM0001")["outcome"], "updated");
  EXPECT_EQ(SummaryOf(events, "SIM0003")["outcome"], "updated");
  json failed = SummaryOf(events, "SIM0002");
  EXPECT_EQ(failed["outcome"], "failed");
  EXPECT_NE(failed["reason"].get<std::string>(), "");

  // Without --json the same summary is a table, one row a key.
  auto console = start({"--all", "--no-update", "--wait", "20"});
  EXPECT_EQ(console->finish(60000), 0);
  std::string table;
  for (const std::string &line : console->lines()) table += line + "\n";
  for (const char *row :
       {"SIM0001 +[0-9]+  up_to_date", "SIM0002 +[0-9]+  update_offered", "SIM0003 +[0-9]+  up_to_date"})
    EXPECT_TRUE(std::regex_search(table, std::regex(row))) << row << "\n" << table;
}

TEST_F(ConsoleKeys, ListShowsEveryKeyAndOpensNoneForWriting) {
  addKey("SIM0001");
  keysim::KeyConfig other = QuickKey();
  other.appType = 2;
  addKey("SIM0002", {}, other);
  std::vector<json> events;
  ASSERT_EQ(run({"--list", "--json", "--wait", "5"}, &events), 0) << stderrText();
  std::vector<json> keys = EventsNamed(events, "key");
  ASSERT_EQ(keys.size(), 2u);
  std::map<std::string, json> bySerial;
  for (const json &key : keys) bySerial[key["serial"]] = key;
  EXPECT_EQ(bySerial["SIM0001"]["situation"], "updatable");
  EXPECT_EQ(bySerial["SIM0001"]["update_offered"], true);
  EXPECT_EQ(bySerial["SIM0001"]["firmware_version"], "1.44");
  EXPECT_EQ(bySerial["SIM0002"]["situation"], "other_type");
  for (const json &key : keys) {
    EXPECT_GT(key["com"].get<int>(), 0);
    EXPECT_EQ(key["device"].get<std::string>().rfind(m_tree.devRoot() + "/ttyACM", 0), 0u) << key;
    EXPECT_NE(key["instance"].get<std::string>().find(key["serial"].get<std::string>()), std::string::npos);
  }
  for (const auto &key : m_keys) EXPECT_EQ(key->flashWrites(), 0);

  m_keys.clear();
  EXPECT_EQ(run({"--list", "--json", "--wait", "1"}, &events), 2);
  EXPECT_EQ(EventsNamed(events, "gave_up").size(), 1u);
}

// A serial number no instance id can carry (a blank, a byte beyond ASCII): the key is known by
// its place on the bus instead, and still listed and updated.
TEST_F(ConsoleKeys, AKeyWithAnUnusableSerialNumberIsStillListedAndUpdated) {
  addKey("SIM0001");
  addKey("SIM 02\xC3\xA9");
  std::vector<json> events;
  ASSERT_EQ(run({"--all", "--json", "--wait", "20"}, &events), 0) << stderrText();
  std::vector<json> summary = EventsNamed(events, "summary");
  ASSERT_EQ(summary.size(), 1u);
  ASSERT_EQ(summary[0]["keys"].size(), 2u);
  for (const auto &key : m_keys) EXPECT_EQ(key->flashWrites(), 1);
  for (const json &key : summary[0]["keys"]) EXPECT_EQ(key["serial"].get<std::string>().find(' '), std::string::npos);
}

TEST_F(ConsoleKeys, AStationUpdatesEachKeyOnceAsItIsPluggedIn) {
  auto console = start({"--station", "--json", "--wait", "20"});
  auto resultFor = [](const std::string &serial) {
    return [serial](const std::vector<json> &events) {
      for (const json &event : events)
        if (event.value("event", "") == "result" && event.value("serial", "") == serial) return true;
      return false;
    };
  };
  keysim::SimulatedKey &first = addKey("SIM0001");
  ASSERT_TRUE(console->waitUntil(resultFor("SIM0001"), 30000));
  keysim::SimulatedKey &second = addKey("SIM0002");
  ASSERT_TRUE(console->waitUntil(resultFor("SIM0002"), 30000));
  // Re-plugged after its update: not written again.
  first.unplug();
  usleep(1500 * 1000);
  ASSERT_TRUE(first.plugIn());
  usleep(3000 * 1000);
  EXPECT_EQ(first.flashWrites(), 1);
  EXPECT_EQ(second.flashWrites(), 1);

  console->signal(SIGINT);
  EXPECT_EQ(console->finish(20000), 0);
  std::vector<json> results = EventsNamed(console->events(), "result");
  ASSERT_EQ(results.size(), 2u);
  for (const json &result : results) {
    EXPECT_EQ(result["outcome"], "updated");
    EXPECT_EQ(result["before"], "1.44");
    EXPECT_TRUE(result["seconds"].is_number());
  }
  EXPECT_TRUE(SummaryOf(console->events(), "SIM0002").is_object());
}

// Ctrl+C while two keys are written: the first only stops the taking of keys (each key's run
// warns and goes on), the second stops at once and names the keys left in their bootloader.
TEST_F(ConsoleKeys, CtrlCDuringParallelWritesWarnsThenStopsAndNamesTheKeys) {
  keysim::KeyFaults holdFlash;
  holdFlash.lateReplyMs['p'] = 8000;
  addKey("SIM0001", holdFlash);
  addKey("SIM0002", holdFlash);
  auto console = start({"--all", "--json", "--wait", "20"});
  auto writing = [](const std::vector<json> &events) {
    int count = 0;
    for (const json &event : events) count += event.value("phase", "") == "writing" ? 1 : 0;
    return count == 2;
  };
  ASSERT_TRUE(console->waitUntil(writing, 30000));
  console->signal(SIGINT);
  auto deferred = [](const std::vector<json> &events) { return EventsNamed(events, "stop_deferred").size() == 2; };
  ASSERT_TRUE(console->waitUntil(deferred, 5000));
  console->signal(SIGINT);
  EXPECT_EQ(console->finish(20000), 130);
  for (const char *serial : {"SIM0001", "SIM0002"}) {
    json entry = SummaryOf(console->events(), serial);
    EXPECT_EQ(entry["outcome"], "stopped") << serial;
    EXPECT_EQ(entry["key_may_be_in_bootloader"], true) << serial;
    EXPECT_NE(stderrText().find(std::string(serial) + ": The update stopped after the key began"), std::string::npos);
  }
}

// A console whose output runs into a program that ended (`| head -1`) writes its key to the end:
// it learns of the closed pipe from its writes, and no signal ends it.
TEST_F(ConsoleKeys, AReaderOfTheOutputThatGoesAwayDoesNotEndTheRun) {
  addKey("SIM0001");
  addKey("SIM0002");
  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{"--json", "--serial", "SIM0001"}, std::vector<std::string>{"--all"}}) {
    auto console = start(arguments);
    console->closeOutput();
    EXPECT_EQ(console->finish(60000), 0) << arguments[0];
  }
  EXPECT_EQ(m_keys[0]->flashWrites(), 1);
  EXPECT_EQ(m_keys[1]->flashWrites(), 1);
}

TEST_F(ConsoleKeys, OptionsThatCannotGoTogetherAreUsageErrors) {
  const std::vector<std::vector<std::string>> refused = {
      {"--all", "--serial", "SIM0001"},
      {"--station", "--list"},
      {"--all", "--station"},
      {"--serial", "A", "--port", "COM1"},
      {"--port", "COM0"},
      {"--port", "LPT1"},
      {"--serial", "SIM 01"},
      {"--wait=-1"},
      {"--list", "extra"},
  };
  for (const std::vector<std::string> &arguments : refused) {
    std::vector<std::string> withJson = arguments;
    withJson.push_back("--json");
    std::vector<json> events;
    EXPECT_EQ(run(withJson, &events, 10000), 64) << arguments[0] << " " << arguments.back();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event"], "usage_error");
    EXPECT_EQ(events[0]["exit_code"], 64);
  }
  // Both spellings of a value.
  std::vector<json> events;
  EXPECT_EQ(run({"--json", "--wait=0"}, &events, 10000), 2);
}

}  // namespace
