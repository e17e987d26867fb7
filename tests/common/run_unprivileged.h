// Some failures only an ordinary user meets (root opens any device node). A test that needs them
// calls RunUnprivileged() first: as root it runs this very test again in a child process as the
// user "nobody" and reports the child's verdict; in that child (or when not root to begin with)
// it returns false and the test goes on as the ordinary user.
//
// The child runs a copy of the test program in a folder of its own: the clone may lie under a
// folder closed to others (a home of mode 0700), where "nobody" cannot reach the program itself.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

constexpr uid_t kNobody = 65534;

namespace detail {

// What the child says when it cannot get as far as the test: which step failed and its errno.
struct ChildFailure {
  char step[64];
  int error;
};

// The sanitizers' options may name suppression files inside the clone, which "nobody" may not
// read (a sanitizer that cannot read one ends the program): each named file is copied into the
// child's folder and the option rewritten to name the copy. Returns the options to set.
inline std::vector<std::pair<std::string, std::string>> SanitizerOptionsFor(const std::string &home) {
  std::vector<std::pair<std::string, std::string>> options;
  int copied = 0;
  for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char *value = std::getenv(name);
    if (value == nullptr) continue;
    std::string rewritten;
    size_t start = 0;
    std::string text = value;
    while (start <= text.size()) {
      size_t end = text.find(':', start);
      if (end == std::string::npos) end = text.size();
      std::string item = text.substr(start, end - start);
      const std::string key = "suppressions=";
      if (item.rfind(key, 0) == 0) {
        std::string copy = home + "/suppressions-" + std::to_string(copied++);
        std::error_code ignored;
        if (std::filesystem::copy_file(item.substr(key.size()), copy, ignored)) {
          chmod(copy.c_str(), 0644);
          item = key + copy;
        }
      }
      if (!item.empty()) rewritten += (rewritten.empty() ? "" : ":") + item;
      start = end + 1;
    }
    options.emplace_back(name, rewritten);
  }
  return options;
}

[[noreturn]] inline void ChildFails(int pipe, const char *step) {
  ChildFailure failure{};
  std::snprintf(failure.step, sizeof failure.step, "%s", step);
  failure.error = errno;
  ssize_t ignored = write(pipe, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

}  // namespace detail

// True when the test was handled by the child (its verdict is already recorded).
inline bool RunUnprivileged() {
  if (geteuid() != 0) return false;
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  char self[4096] = {};
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    ADD_FAILURE() << "cannot find this test program to run it as the user nobody: " << std::strerror(errno);
    return true;
  }
  // The child's own home and temporary folder, removed afterwards; it holds the program's copy.
  char home[] = "/tmp/unprivileged-XXXXXX";
  if (mkdtemp(home) == nullptr) {
    ADD_FAILURE() << "cannot make a folder for the user nobody in /tmp: " << std::strerror(errno);
    return true;
  }
  auto removeHome = [&home] {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  };
  std::string program = std::string(home) + "/" + std::filesystem::path(self).filename().string();
  std::error_code copyError;
  std::filesystem::copy_file(self, program, copyError);
  if (copyError || chmod(program.c_str(), 0755) != 0 || chown(home, kNobody, kNobody) != 0) {
    ADD_FAILURE() << "cannot copy this test program (" << self << ") to " << program
                  << " for the user nobody: " << (copyError ? copyError.message() : std::strerror(errno));
    removeHome();
    return true;
  }
  auto sanitizerOptions = detail::SanitizerOptionsFor(home);
  int failurePipe[2];
  if (pipe2(failurePipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot make a pipe to the child: " << std::strerror(errno);
    removeHome();
    return true;
  }
  pid_t child = fork();
  if (child == 0) {
    close(failurePipe[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      detail::ChildFails(failurePipe[1], "become the user nobody");
    }
    // The working folder (the build folder) may be closed to nobody as well.
    if (chdir(home) != 0) detail::ChildFails(failurePipe[1], "enter its own folder");
    setenv("HOME", home, 1);
    setenv("TMPDIR", home, 1);
    setenv("XDG_RUNTIME_DIR", home, 1);
    unsetenv("VUROVA2_SYSFS_ROOT");
    unsetenv("VUROVA2_DEV_ROOT");
    for (const auto &[name, value] : sanitizerOptions) setenv(name.c_str(), value.c_str(), 1);
    execl(program.c_str(), program.c_str(), filter.c_str(), static_cast<char *>(nullptr));
    detail::ChildFails(failurePipe[1], "run the copy of the test program");
  }
  close(failurePipe[1]);
  detail::ChildFailure failure{};
  ssize_t got = child > 0 ? read(failurePipe[0], &failure, sizeof failure) : 0;
  close(failurePipe[0]);
  int status = 0;
  bool waited = child > 0 && waitpid(child, &status, 0) == child;
  removeHome();
  if (!waited) {
    ADD_FAILURE() << "cannot start the test as the user nobody: " << std::strerror(errno);
    return true;
  }
  if (got == static_cast<ssize_t>(sizeof failure)) {
    ADD_FAILURE() << "the user nobody cannot " << failure.step << " (" << program
                  << "): " << std::strerror(failure.error) << "; the test itself did not run";
    return true;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the test failed as the user nobody (status " << status << "); its output is above";
  return true;
}

}  // namespace testsupport
