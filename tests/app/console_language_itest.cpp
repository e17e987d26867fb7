// The console in the user's language against simulated keys: every line for people comes from
// the catalogue (the pseudo-language shows any that escaped it), while the JSON objects and the
// log file stay English for scripts and support.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/console_keys_fixture.h"

namespace {

struct Output {
  int exitCode = -1;
  std::vector<std::string> out, err;
};

std::vector<std::string> Lines(const std::string &path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

class ConsoleLanguage : public ConsoleWithKeys {
 protected:
  // Runs the console with this environment and these arguments; its output by lines.
  Output run(const std::string &environment, const std::string &arguments) {
    std::string command = "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " + environment + " VUROVA2_SYSFS_ROOT='" +
                          m_tree.sysRoot() + "' VUROVA2_DEV_ROOT='" + m_tree.devRoot() + "' XDG_DATA_HOME='" + m_data +
                          "' timeout 120 '" VUROVA2_CONSOLE "' " + arguments + " >'" + m_data + "/out' 2>'" + m_data +
                          "/err'";
    Output output;
    int status = std::system(command.c_str());
    output.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    output.out = Lines(m_data + "/out");
    output.err = Lines(m_data + "/err");
    return output;
  }
  std::vector<std::string> logLines() {
    std::string command = "find '" + m_data + "' -name '*.log' > '" + m_data + "/logs'";
    (void)std::system(command.c_str());
    std::vector<std::string> logs = Lines(m_data + "/logs");
    return logs.empty() ? std::vector<std::string>{} : Lines(logs.front());
  }
};

// A line's text after the list's time stamp.
std::string AfterStamp(const std::string &line) {
  size_t at = 0;
  if (line.size() >= 9 && line[2] == ':' && line[5] == ':') at = line.size() > 12 && line[8] == ':' ? 13 : 9;
  return line.substr(at);
}

// Lines that carry no words of ours: blank, the product's title (its name and release), a
// version or a COM number alone, and the phase line's returns.
bool CarriesNoText(const std::string &line) {
  std::string text = AfterStamp(line);
  return text.find_first_not_of(' ') == std::string::npos || text.rfind("VARovu Viz 2.0 Ididur Idudari V ", 0) == 0;
}

TEST_F(ConsoleLanguage, EveryLineOfAWholeUpdateComesFromTheCatalogueAndIsNotCut) {
  addKey("SIM0001");
  Output output = run("", "--language qps --wait 30");
  ASSERT_EQ(output.exitCode, 0) << ::testing::PrintToString(output.err);
  ASSERT_GT(output.out.size(), 10u);
  for (const std::string &line : output.out) {
    if (CarriesNoText(line)) continue;
    std::string text = AfterStamp(line);
    // Each text is bracketed whole; a text formatted from another may hold further brackets.
    EXPECT_EQ(text.front(), '[') << "escaped the catalogue: \"" << line << '"';
    EXPECT_EQ(text.back(), ']') << "escaped the catalogue or was cut: \"" << line << '"';
  }
  // The log file is for support: English, whatever the user reads.
  std::vector<std::string> log = logLines();
  ASSERT_FALSE(log.empty());
  for (const std::string &line : log) EXPECT_EQ(line.find('['), std::string::npos) << line;
}

TEST_F(ConsoleLanguage, HelpAndUsageErrorsAreInTheUsersLanguageAndOptionsStayAsTheyAre) {
  Output help = run("LANG=de_AT.UTF-8", "--help");
  EXPECT_EQ(help.exitCode, 0);
  std::string all;
  for (const std::string &line : help.out) all += line + "\n";
  EXPECT_NE(all.find("--language CODE"), std::string::npos) << all;
  EXPECT_NE(all.find("--serial"), std::string::npos);
  EXPECT_EQ(all.find("print this help and end"), std::string::npos) << "not German: " << all;

  struct Case {
    const char *arguments;
    const char *said;
  } cases[] = {
      {"--language xx", "--language takes one of en, de, es, fr, ja, not \"xx\""},
      {"--language", "--language needs a language: en, de, es, fr, ja"},
      {"--language=", "--language needs a language: en, de, es, fr, ja"},
  };
  for (const Case &c : cases) {
    Output refused = run("LANG=C", c.arguments);
    EXPECT_EQ(refused.exitCode, 64) << c.arguments;
    ASSERT_FALSE(refused.err.empty()) << c.arguments;
    EXPECT_NE(refused.err.front().find(c.said), std::string::npos) << refused.err.front();
  }
}

TEST_F(ConsoleLanguage, JsonStaysEnglishWhileItsLinesForPeopleAreTranslated) {
  addKey("SIM0001");
  Output output = run("LANGUAGE=de LANG=de_DE.UTF-8", "--json --no-update --wait 30");
  EXPECT_EQ(output.exitCode, 0);
  std::string json;
  for (const std::string &line : output.out) json += line + "\n";
  EXPECT_NE(json.find("\"status\":\"Click 'Start Update' to begin.\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"bootloader\":\"Bootloader version 1.32\""), std::string::npos) << json;
}

// Which language a run speaks, from the locale variables as gettext reads them.
TEST_F(ConsoleLanguage, TheLocaleVariablesChooseTheLanguageAndAnUnknownOneIsEnglish) {
  addKey("SIM0001");
  const std::string english = "Click 'Start Update' to begin.";
  struct Case {
    const char *environment;
    bool english;
  } cases[] = {
      {"LANG=de_AT.UTF-8", false},
      {"LANG=de_DE.@@", true},                    // malformed
      {"LANG=pt_BR.UTF-8", true},                 // a language the catalogue lacks, and no neighbour's
      {"LANGUAGE= LANG=de_DE.UTF-8", false},      // an empty list is no list
      {"LANGUAGE=pt:de LANG=en_US.UTF-8", true},  // the first language of the list that is known
      {"LANGUAGE=de LANG=C", true},               // the C locale asks for the program's own texts
      {"LANGUAGE=de LC_ALL=POSIX", true},
      {"LC_ALL=de_DE.UTF-8 LANG=fr_FR.UTF-8", false},
      {"LC_MESSAGES=ja_JP.UTF-8", false},
      {"", true},
  };
  for (const Case &c : cases) {
    Output output = run(c.environment, "--no-update --wait 30");
    EXPECT_EQ(output.exitCode, 0) << c.environment;
    bool saidInEnglish = false;
    for (const std::string &line : output.out) saidInEnglish = saidInEnglish || line == english;
    EXPECT_EQ(saidInEnglish, c.english) << c.environment << ": " << ::testing::PrintToString(output.out);
  }
  // --language wins over the environment, and en is always English.
  Output asked = run("LANG=de_DE.UTF-8", "--language en --no-update --wait 30");
  bool saidInEnglish = false;
  for (const std::string &line : asked.out) saidInEnglish = saidInEnglish || line == english;
  EXPECT_TRUE(saidInEnglish) << ::testing::PrintToString(asked.out);
}

}  // namespace
