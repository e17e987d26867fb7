// Several simulated keys as vurova2-keysim --keys makes them: their serial numbers, the stagger
// that brings keys back from a restart in another order, and faults aimed at one key.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "keysim/key_logic.h"
#include "keysim/key_set.h"
#include "keysim/tool/options.h"

namespace {

// Feeds the bytes to KeyLogic and joins the bytes of its send actions, ignoring every other kind
// of action.
std::string Reply(keysim::KeyLogic &logic, const std::string &bytes) {
  std::string text;
  for (const keysim::KeyAction &action : logic.receive(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size())) {
    if (action.kind == keysim::KeyAction::Kind::kSend) text += action.bytes;
  }
  return text;
}

// Parses a command line as vurova2-keysim does; returns ParseToolOptions' result.
int Parse(std::vector<std::string> arguments, keysim::ToolOptions *options, std::string *error) {
  // The program name becomes argv[0] and a trailing null ends argv, while argc counts only the
  // strings. arguments is taken by value, so its buffers can be handed out as non-const char
  // pointers.
  arguments.insert(arguments.begin(), "vurova2-keysim");
  std::vector<char *> argv;
  for (std::string &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return keysim::ParseToolOptions(static_cast<int>(arguments.size()), argv.data(), options, error);
}

// A serial ending in digits counts up. Otherwise the key's number, from 2, is appended after an
// unchanged first serial. An empty serial stays empty for every key.
TEST(KeySet, SerialNumbersCountUpOrGetTheKeysNumberAppended) {
  struct Case {
    std::string first;
    std::vector<std::string> expected;
  } cases[] = {
      {"SIM0001", {"SIM0001", "SIM0002", "SIM0003"}},
      {"A7", {"A7", "A72", "A73"}},
      {"", {"", "", ""}},
  };
  for (const Case &c : cases) {
    keysim::KeySetSpec spec;
    spec.count = 3;
    spec.serial = c.first;
    std::vector<std::string> serials;
    for (const keysim::KeyPlan &plan : keysim::PlanKeys(spec)) {
      serials.push_back(plan.identity.serial);
      EXPECT_TRUE(plan.identity.usbPortPath.empty());  // the tree gives each a free one
    }
    EXPECT_EQ(serials, c.expected) << c.first;
  }
  // The index counts from 0, so index 31 adds 31 to 0001, giving 0032.
  EXPECT_EQ(keysim::NthKeySerial("SIM0001", 31), "SIM0032");
}

// For 2 to 32 keys and seeds 1 to 20, the sorted extras must be 0, step, 2·step and so on. No key
// may sit at its own index, the largest must not exceed 1000, and the same seed must reproduce the
// result.
TEST(KeySet, TheStaggerLeavesNoKeyInItsOwnPlaceAndStaysWithinTheBudget) {
  for (int count = 2; count <= 32; ++count) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(testing::Message() << count << " keys, seed " << seed);
      std::vector<int> extra = keysim::RestartStagger(count, 1000, seed);
      ASSERT_EQ(extra.size(), static_cast<size_t>(count));
      std::vector<int> sorted = extra;
      std::sort(sorted.begin(), sorted.end());
      int step = sorted[1];
      ASSERT_GT(step, 0);
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(sorted[i], i * step);  // distinct places, evenly apart
        EXPECT_NE(extra[i], i * step);   // key i is not the ith back
      }
      EXPECT_LE(sorted.back(), 1000);
      EXPECT_EQ(keysim::RestartStagger(count, 1000, seed), extra);
    }
  }
  EXPECT_EQ(keysim::RestartStagger(1, 1000, 1), std::vector<int>{0});
  // A long restart leaves less room: the slowest key still comes back in time.
  std::vector<int> late = keysim::RestartStagger(3, 11800, 5);
  EXPECT_LE(11800 + *std::max_element(late.begin(), late.end()), 12000);
  EXPECT_NE(keysim::RestartStagger(8, 1000, 1), keysim::RestartStagger(8, 1000, 2));
}

// With restartMs 500 and an extra of 300, a 'b' restart is down for 800 ms under kAlways and 500
// ms under kNever.
TEST(KeySet, TheExtraTimeLengthensOnlyARestartThatLeavesTheBus) {
  for (auto kind : {keysim::KeyConfig::Reenumerate::kAlways, keysim::KeyConfig::Reenumerate::kNever}) {
    keysim::KeyConfig config;
    config.reenumerate = kind;
    config.restartMs = 500;
    config.reenumerateExtraMs = 300;
    keysim::KeyLogic logic(config, {});
    std::string command = "b\r";
    int downMs = -1;
    for (const keysim::KeyAction &action :
         logic.receive(reinterpret_cast<const uint8_t *>(command.data()), command.size())) {
      if (action.kind == keysim::KeyAction::Kind::kRestart) downMs = action.downMs;
    }
    EXPECT_EQ(downMs, kind == keysim::KeyConfig::Reenumerate::kAlways ? 800 : 500);
  }
}

TEST(KeysimOptions, FailKeyAimsTheFaultsAtThatKeyOnly) {
  for (bool aimed : {true, false}) {
    SCOPED_TRACE(aimed ? "--fail-key 2" : "no --fail-key");
    std::vector<std::string> arguments = {"--refuse", "v", "--keys", "3", "--seed", "4"};
    if (aimed) arguments.insert(arguments.end(), {"--fail-key", "2"});
    keysim::ToolOptions options;
    std::string error;
    ASSERT_EQ(Parse(arguments, &options, &error), 0) << error;
    std::vector<keysim::KeyPlan> plans = keysim::PlanKeys(options.keys);
    ASSERT_EQ(plans.size(), 3u);
    for (size_t i = 0; i < plans.size(); ++i) {
      keysim::KeyLogic logic(plans[i].config, plans[i].faults);
      // --fail-key counts keys from 1, so key 2 is index 1. Without the option, every key refuses
      // 'v'.
      bool refuses = !aimed || i == 1;
      EXPECT_EQ(Reply(logic, "v\r"), refuses ? "v E\r" : "v 1020 102C 81\r") << "key " << i + 1;
      // The --seed value reaches every planned key.
      EXPECT_EQ(plans[i].config.challengeSeed, 4u);
    }
  }
}

// Accepted lines must resolve restartMs and plan exactly count keys. The 32 keys row is accepted
// and the 33 keys row is rejected. Rejected lines must also leave a non-empty error.
TEST(KeysimOptions, KeyCountsAndFailKeysOutsideTheSetAreUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    int result;
    int restartMs;  // resolved when not given
  } cases[] = {
      {{"--fail-key", "3", "--keys", "3"}, 0, 500},  // in any order
      {{"--keys", "32", "--reenumerate", "always"}, 0, 1000},
      {{"--keys", "2", "--bootloader", "0020"}, 0, 1000},
      {{"--keys", "3", "--fail-key", "4"}, -1, 0},
      {{"--fail-key", "2"}, -1, 0},
      {{"--fail-key", "0"}, -1, 0},
      {{"--keys", "0"}, -1, 0},
      {{"--keys", "33"}, -1, 0},
      {{"--keys", "two"}, -1, 0},
      {{"--keys", "2", "3"}, -1, 0},
  };
  for (const Case &c : cases) {
    std::string line;
    for (const std::string &argument : c.arguments) line += argument + " ";
    keysim::ToolOptions options;
    std::string error;
    EXPECT_EQ(Parse(c.arguments, &options, &error), c.result) << line;
    if (c.result == 0) {
      EXPECT_EQ(options.keys.config.restartMs, c.restartMs) << line;
      EXPECT_EQ(keysim::PlanKeys(options.keys).size(), static_cast<size_t>(options.keys.count)) << line;
    } else {
      EXPECT_FALSE(error.empty()) << line;
    }
  }
}

}  // namespace
