// Starting programs directly and opening everything else through the desktop's opener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_test_support.h"
#include "win32/shell.h"
#include "win32/window.h"

namespace {

using Args = std::vector<std::string>;
using shelltest::ScopedEnv;
using shelltest::TempFolder;

// The returned handle is read as an integer: values above 32 mean success, and small values are
// error codes.
intptr_t Execute(const std::string &file, const char *parameters, const char *directory = nullptr) {
  return reinterpret_cast<intptr_t>(
      ShellExecuteA(nullptr, nullptr, file.c_str(), parameters, directory, SW_SHOWNORMAL));
}

// Each round rewrites the recording program with a fresh record file. The parameters are split by
// Windows rules into separate arguments, so shell syntax stays literal and a trailing space after
// the program name is dropped.
TEST(ShellExecute, ProgramsGetTheirParametersAsArgumentsAndNoShellRunsThem) {
  TempFolder folder;
  std::string program = folder.File("engine.exe");
  std::string pwned = folder.File("pwned");
  struct Case {
    std::string file;
    std::string parameters;
    Args expected;
  } cases[] = {
      {program, "/x {CODE}", {"/x", "{CODE}"}},
      {program + " ", "/x ", {"/x"}},
      {program, "/x \"{A B}\" c\\\"d", {"/x", "{A B}", "c\"d"}},
      {program,
       "/x {A}; touch " + pwned + " $(touch " + pwned + ") `touch " + pwned + "` && touch " + pwned,
       {"/x", "{A};", "touch", pwned, "$(touch", pwned + ")", "`touch", pwned + "`", "&&", "touch", pwned}},
      {program, "'$HOME' \"$(id)\" |", {"'$HOME'", "$(id)", "|"}},
  };
  int round = 0;
  for (const Case &c : cases) {
    std::string record = folder.File("record" + std::to_string(round++));
    shelltest::WriteRecordingProgram(program, record);
    EXPECT_GT(Execute(c.file, c.parameters.c_str()), 32) << c.parameters;
    EXPECT_EQ(c.expected, shelltest::WaitForRecordedArguments(record)) << c.parameters;
  }
  // "pwned" never exists, so no shell ran any of the parameters.
  EXPECT_NE(0, access(pwned.c_str(), F_OK));
}

// A folder, a web address and a document each go to the opener named by VUROVA2_XDG_OPEN as its
// only argument, and the parameters are dropped.
TEST(ShellExecute, FoldersWebAddressesAndDocumentsGoToTheOpener) {
  TempFolder folder;
  std::string opener = folder.File("opener");
  ScopedEnv variable("VUROVA2_XDG_OPEN", opener.c_str());
  std::string document = folder.File("notes.log");
  shelltest::WriteWholeFile(document, "text", 0644);
  const std::string targets[] = {folder.path(), "https://example.invalid/page?a=1&b=$(id)", document};
  int round = 0;
  for (const std::string &target : targets) {
    std::string record = folder.File("record" + std::to_string(round++));
    shelltest::WriteRecordingProgram(opener, record);
    EXPECT_GT(Execute(target, "ignored parameters"), 32) << target;
    EXPECT_EQ(Args{target}, shelltest::WaitForRecordedArguments(record)) << target;
  }
}

TEST(ShellExecute, FailuresGiveSmallErrorNumbers) {
  TempFolder folder;
  // A missing program, a blank name and a null file all give SE_ERR_FNF.
  EXPECT_EQ(SE_ERR_FNF, Execute(folder.File("missing.exe"), nullptr));
  EXPECT_EQ(SE_ERR_FNF, Execute("   ", nullptr));
  EXPECT_EQ(SE_ERR_FNF, reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, nullptr, nullptr, nullptr, nullptr, 1)));
  ScopedEnv noOpener("VUROVA2_XDG_OPEN", folder.File("no-opener").c_str());
  // An opener path that does not exist gives SE_ERR_NOASSOC for a folder.
  EXPECT_EQ(SE_ERR_NOASSOC, Execute(folder.path(), nullptr));
}

}  // namespace
