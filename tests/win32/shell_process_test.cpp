// The program's own path and command line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell_test_support.h"
#include "win32/kernel.h"
#include "win32/seams_shell.h"

namespace {

// Started again as a child with known arguments, this program only writes its command line to
// the file it is told, before any test runs.
const bool kReportedCommandLine = [] {
  // When the variable is unset this is an ordinary test run and the lambda gives false. When it is
  // set, the process is the child started by the command-line test: it writes what GetCommandLineA
  // returns and ends with _exit, so no test runs. Exit code 2 on a failed open makes the parent's
  // exit-status assertion fail.
  const char *out = getenv("VUROVA2_TEST_COMMAND_LINE_OUT");
  if (out == nullptr) return false;
  FILE *file = fopen(out, "w");
  if (file == nullptr) _exit(2);
  fputs(GetCommandLineA(), file);
  fclose(file);
  _exit(0);
}();

std::string OwnPath() {
  char path[4096];
  // readlink does not terminate the buffer, so the string is built from the returned length; a
  // failure (-1) or an empty result gives "".
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
}

TEST(ShellProcess, ModuleFileNameIsTheProgramsPathAndIsCutToTheBuffer) {
  std::string own = OwnPath();
  char buffer[4096];
  EXPECT_EQ(own.size(), GetModuleFileNameA(nullptr, buffer, sizeof buffer));
  EXPECT_EQ(own, buffer);

  char small[8];
  SetLastError(0);
  // With an 8-byte buffer the call returns the buffer size 8 and sets ERROR_INSUFFICIENT_BUFFER;
  // the buffer holds the first 7 characters and the terminator.
  EXPECT_EQ(8u, GetModuleFileNameA(nullptr, small, sizeof small));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(own.substr(0, 7), small);
  EXPECT_EQ(0u, GetModuleFileNameA(nullptr, small, 0));

  // While set, the override replaces the path: "/Tools/Updater/app" has 18 characters, the count
  // returned. Passing null brings the real path back.
  Win32SetModuleFileNameOverride("/Tools/Updater/app");
  EXPECT_EQ(18u, GetModuleFileNameA(nullptr, buffer, sizeof buffer));
  EXPECT_STREQ("/Tools/Updater/app", buffer);
  Win32SetModuleFileNameOverride(nullptr);
  EXPECT_EQ(own, std::string(buffer, GetModuleFileNameA(nullptr, buffer, sizeof buffer)));
}

TEST(ShellProcess, CommandLineIsThePathThenTheQuotedArguments) {
  shelltest::TempFolder folder;
  std::string out = folder.File("line.txt");
  std::string own = OwnPath();
  // The program starts itself with known arguments and compares the line the child reports. The
  // argv[0] "any name" is expected to be replaced by the program's own path.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("VUROVA2_TEST_COMMAND_LINE_OUT", out.c_str(), 1);
    execl(own.c_str(), "any name", "--first", "/u={A B}", "", "say \"hi\"", "back\\slash\\",
          static_cast<char *>(nullptr));
    // Reached only if execl fails.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string line = shelltest::ReadWholeFile(out);
  // An argument with a space, or an empty one, is quoted, and inner quotes get a backslash.
  // "back\\slash\\" needs no quotes, so its backslashes stay as they are.
  EXPECT_EQ(own + " --first \"/u={A B}\" \"\" \"say \\\"hi\\\"\" back\\slash\\", line);
  // Splitting undoes the quoting: the path and the five arguments give 6 parts, each as it was
  // passed.
  std::vector<std::string> arguments = Win32SplitCommandLine(line.c_str());
  ASSERT_EQ(6u, arguments.size());
  EXPECT_EQ("/u={A B}", arguments[2]);
  EXPECT_EQ("", arguments[3]);
  EXPECT_EQ("say \"hi\"", arguments[4]);
  EXPECT_EQ("back\\slash\\", arguments[5]);
}

TEST(ShellProcess, CommandLineOverrideStandsInUntilRemoved) {
  // Saved before the override, so the restored value can be compared with it.
  std::string real = GetCommandLineA();
  Win32SetCommandLineOverride("\"C:/prog dir/app\" /InstallDriver");
  EXPECT_STREQ("\"C:/prog dir/app\" /InstallDriver", GetCommandLineA());
  Win32SetCommandLineOverride(nullptr);
  EXPECT_EQ(real, GetCommandLineA());
}

}  // namespace
