// Some failures only an ordinary user meets (root opens any device node). A test that needs them
// calls RunUnprivileged() first: as root it runs this very test again in a child process as the
// user "nobody" and reports the child's verdict; in that child (or when not root to begin with)
// it returns false and the test goes on as the ordinary user.
#pragma once
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

constexpr uid_t kNobody = 65534;

// True when the test was handled by the child (its verdict is already recorded).
inline bool RunUnprivileged() {
  if (geteuid() != 0) return false;
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  char self[4096] = {};
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    ADD_FAILURE() << "cannot find this test program to run it as an ordinary user";
    return true;
  }
  // The child's own home and temporary folder, removed afterwards.
  char home[] = "/tmp/unprivileged-XXXXXX";
  if (mkdtemp(home) == nullptr || chown(home, kNobody, kNobody) != 0) {
    ADD_FAILURE() << "cannot make a folder for the ordinary user";
    return true;
  }
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(122);
    }
    setenv("HOME", home, 1);
    setenv("TMPDIR", home, 1);
    setenv("XDG_RUNTIME_DIR", home, 1);
    unsetenv("VUROVA2_SYSFS_ROOT");
    unsetenv("VUROVA2_DEV_ROOT");
    execl(self, self, filter.c_str(), static_cast<char *>(nullptr));
    _exit(123);
  }
  int status = 0;
  bool waited = child > 0 && waitpid(child, &status, 0) == child;
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  if (!waited) {
    ADD_FAILURE() << "cannot start the test as an ordinary user";
    return true;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the test failed as the user nobody (status " << status << "); its output is above";
  return true;
}

}  // namespace testsupport
