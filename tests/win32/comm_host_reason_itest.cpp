// Why a port open failed, beside the Win32 error: the words a user needs to fix it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/common/port_holder.h"
#include "tests/common/run_unprivileged.h"
#include "tests/win32/comm_support.h"
#include "win32/extensions.h"

namespace {

using commtest::InstanceIdOf;
using commtest::KeyIdentity;

HANDLE OpenCom(const char *name) {
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

// Records a test failure when no open failure is stored, but returns the record either way.
HostOpenFailure LastFailure() {
  HostOpenFailure failure;
  EXPECT_TRUE(Win32GetLastOpenFailure(&failure));
  return failure;
}

// A device whose node is whatever the test puts at target: COM3.
struct NodeFixture {
  // tree is declared first, so it exists before the constructor body adds the device to it.
  keysim::FakeDeviceTree tree;
  std::string tty;
  std::string node;
  explicit NodeFixture(const std::string &target) {
    // Clearing earlier reservations leaves COM3 free for this device.
    Win32ResetComNumbers();
    tty = tree.addUsbAcm(KeyIdentity(), target);
    // node is the full path under the tree's dev root, which the failure record must report.
    node = tree.devRoot() + "/" + tty;
    EXPECT_TRUE(Win32ReserveComNumber(InstanceIdOf(KeyIdentity()).c_str(), 3));
  }
};

TEST(CommHostReason, ANodeThatIsNoTerminalFailsAtOnceAndSaysSo) {
  struct Case {
    const char *what;
    mode_t kind;  // 0: nothing there
    DWORD error;
    int reason;
  };
  const Case cases[] = {
      {"a regular file", S_IFREG, ERROR_INVALID_FUNCTION, HOST_REASON_NOT_A_PORT},
      {"a FIFO", S_IFIFO, ERROR_INVALID_FUNCTION, HOST_REASON_NOT_A_PORT},
      {"no node", 0, ERROR_FILE_NOT_FOUND, HOST_REASON_MISSING},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh folder. For "no node", nothing is created at target.
    char folder[] = "/tmp/node-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string target = std::string(folder) + "/target";
    if (c.kind == S_IFREG) std::ofstream(target) << "not a device\n";
    if (c.kind == S_IFIFO) {
      ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    }
    NodeFixture fixture(target);
    // A FIFO with no writer would block a reader for good; the open must not even try to read.
    HANDLE port = OpenCom("COM3");
    EXPECT_EQ(port, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    HostOpenFailure failure = LastFailure();
    EXPECT_EQ(failure.reason, c.reason);
    EXPECT_EQ(failure.win32Error, c.error);
    // The failure names the device node under the dev root, not target.
    EXPECT_EQ(std::string(failure.devicePath), fixture.node);
    unlink(target.c_str());
    rmdir(folder);
  }
}

TEST(CommHostReason, APortHeldByAnotherProgramNamesThatProgram) {
  keysim::FakeDeviceTree tree;
  Win32ResetComNumbers();
  keysim::VirtualSerialDevice device(tree, KeyIdentity());
  ASSERT_TRUE(device.plugIn());
  ASSERT_TRUE(Win32ReserveComNumber(InstanceIdOf(KeyIdentity()).c_str(), 3));
  char node[HOST_PATH_SIZE] = {};
  ASSERT_GT(QueryDosDeviceA("COM3", node, sizeof node), 0u);

  // The holder runs under the name ModemManager, and the failure must report that name as the
  // holder.
  testsupport::PortHolder holder(node, "ModemManager");
  ASSERT_TRUE(holder.holds());

  EXPECT_EQ(OpenCom("COM3"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HostOpenFailure failure = LastFailure();
  EXPECT_EQ(failure.reason, HOST_REASON_BUSY);
  EXPECT_STREQ(failure.holder, "ModemManager");
  EXPECT_STREQ(failure.likelyHolder, "");  // no guess when the holder is seen
  EXPECT_STREQ(failure.devicePath, node);

  holder.release();
  HANDLE port = OpenCom("COM3");
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  // A successful open clears the stored failure: the query returns false and leaves the record at
  // HOST_REASON_NONE.
  HostOpenFailure none;
  EXPECT_FALSE(Win32GetLastOpenFailure(&none));
  EXPECT_EQ(none.reason, HOST_REASON_NONE);
  CloseHandle(port);
}

// The programs of another user show their names to everyone, their descriptors only to root.
// A proc tree of our own stands for what an ordinary user sees: a process without an fd folder
// is one whose descriptors are hidden.
TEST(CommHostReason, AHiddenHolderIsPutDownToAKnownServiceThatRuns) {
  struct Process {
    const char *pid;
    const char *name;
    bool holdsThePort;  // its fd folder is seen and has the node open
  };
  struct Case {
    const char *what;
    std::vector<Process> processes;
    const char *holder;
    const char *likely;
  };
  // The first case shows priority, not list order: ModemManager wins over brltty although it is
  // listed last. Names must match exactly, so "ModemManagerX" and an empty name give no guess.
  const Case cases[] = {
      {"ModemManager comes first, wherever it is listed",
       {{"1", "systemd", false}, {"512", "brltty", false}, {"640", "ModemManager", false}},
       "",
       "ModemManager"},
      {"brltty alone", {{"1", "systemd", false}, {"812", "brltty", false}}, "", "brltty"},
      {"no known service", {{"1", "systemd", false}, {"77", "ModemManagerX", false}, {"78", "", false}}, "", ""},
      {"a holder that is seen is named",
       {{"640", "ModemManager", false}, {"900", "minicom", true}, {"901", "bash", false}},
       "minicom",
       ""},
  };
  // Set once, before any other thread runs, and refilled for each case.
  char proc[] = "/tmp/proc-XXXXXX";
  ASSERT_NE(mkdtemp(proc), nullptr);
  // The variable points the process scan at this folder, so only the entries the test writes are
  // seen.
  ASSERT_EQ(setenv("VUROVA2_PROC_ROOT", proc, 1), 0);
  keysim::FakeDeviceTree tree;
  Win32ResetComNumbers();
  keysim::VirtualSerialDevice device(tree, KeyIdentity());
  ASSERT_TRUE(device.plugIn());
  ASSERT_TRUE(Win32ReserveComNumber(InstanceIdOf(KeyIdentity()).c_str(), 3));
  char node[HOST_PATH_SIZE] = {};
  ASSERT_GT(QueryDosDeviceA("COM3", node, sizeof node), 0u);
  // The port is really held by this test's own holder. The scan reads the fake tree, so only the
  // fake entries decide holder and likely.
  testsupport::PortHolder holder(node, "holder");
  ASSERT_TRUE(holder.holds());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder, so no entries carry over from the previous case.
    for (const auto &entry : std::filesystem::directory_iterator(proc)) std::filesystem::remove_all(entry.path());
    for (const Process &process : c.processes) {
      std::string folder = std::string(proc) + "/" + process.pid;
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      // The comm file holds the process name followed by a newline.
      std::ofstream(folder + "/comm") << process.name << "\n";
      if (process.holdsThePort) {
        ASSERT_EQ(mkdir((folder + "/fd").c_str(), 0755), 0);
        // A symlink under fd that names the node is what makes a process a seen holder.
        ASSERT_EQ(symlink(node, (folder + "/fd/4").c_str()), 0);
      }
    }
    EXPECT_EQ(OpenCom("COM3"), INVALID_HANDLE_VALUE);
    HostOpenFailure failure = LastFailure();
    EXPECT_EQ(failure.reason, HOST_REASON_BUSY);
    EXPECT_STREQ(failure.holder, c.holder);
    EXPECT_STREQ(failure.likelyHolder, c.likely);
  }
  std::filesystem::remove_all(proc);
}

// The real thing: the holder runs as root under a service's name, the program as "nobody".
TEST(CommHostReason, APortHeldByAServiceOfAnotherUserIsPutDownToItsName) {
  testsupport::ServicePortHolder service("ModemManager");
  if (!service.available()) GTEST_SKIP() << "only root can run the holder as another user";
  if (testsupport::RunUnprivileged()) return;
  keysim::FakeDeviceTree tree;
  Win32ResetComNumbers();
  keysim::VirtualSerialDevice device(tree, KeyIdentity());
  ASSERT_TRUE(device.plugIn());
  ASSERT_TRUE(Win32ReserveComNumber(InstanceIdOf(KeyIdentity()).c_str(), 3));
  char node[HOST_PATH_SIZE] = {};
  ASSERT_GT(QueryDosDeviceA("COM3", node, sizeof node), 0u);
  ASSERT_TRUE(service.hold(node));

  EXPECT_EQ(OpenCom("COM3"), INVALID_HANDLE_VALUE);
  HostOpenFailure failure = LastFailure();
  EXPECT_EQ(failure.reason, HOST_REASON_BUSY);
  // The service's descriptors are hidden from the unprivileged program, so no holder is named. The
  // running service's name is given as the likely holder instead.
  EXPECT_STREQ(failure.holder, "");
  EXPECT_STREQ(failure.likelyHolder, "ModemManager");

  ASSERT_TRUE(service.release());
  HANDLE port = OpenCom("COM3");
  EXPECT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
}

TEST(CommHostReason, ANodeTheUserMayNotOpenSaysPermissionUntilItIsAllowed) {
  if (testsupport::RunUnprivileged()) return;
  keysim::FakeDeviceTree tree;
  Win32ResetComNumbers();
  keysim::VirtualSerialDevice device(tree, KeyIdentity());
  ASSERT_TRUE(device.plugIn());
  ASSERT_TRUE(Win32ReserveComNumber(InstanceIdOf(KeyIdentity()).c_str(), 3));
  char node[HOST_PATH_SIZE] = {};
  ASSERT_GT(QueryDosDeviceA("COM3", node, sizeof node), 0u);
  // Mode 0 lets no ordinary user open the node.
  ASSERT_EQ(chmod(node, 0), 0);

  EXPECT_EQ(OpenCom("COM3"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Permission is reported apart from a busy port, although both give ERROR_ACCESS_DENIED.
  EXPECT_EQ(LastFailure().reason, HOST_REASON_PERMISSION);

  // Giving the owner read and write access again lets the same open succeed.
  ASSERT_EQ(chmod(node, 0600), 0);
  HANDLE port = OpenCom("COM3");
  EXPECT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
}

TEST(CommHostReason, QueryDosDeviceNamesTheNodeOfAComNumber) {
  keysim::FakeDeviceTree tree;
  Win32ResetComNumbers();
  keysim::VirtualSerialDevice device(tree, KeyIdentity());
  ASSERT_TRUE(device.plugIn());
  ASSERT_TRUE(Win32ReserveComNumber(InstanceIdOf(KeyIdentity()).c_str(), 12));
  char node[HOST_PATH_SIZE];
  // Filling the buffer with 'x' shows exactly which bytes the call writes.
  memset(node, 'x', sizeof node);
  DWORD stored = QueryDosDeviceA("\\\\.\\COM12", node, sizeof node);
  std::string expected = tree.devRoot() + "/ttyACM0";
  // The count includes the path's NUL and a second NUL that ends the list, so a path of n
  // characters stores n + 2.
  EXPECT_EQ(stored, expected.size() + 2);
  EXPECT_EQ(std::string(node), expected);
  EXPECT_EQ(node[expected.size() + 1], '\0');
  // Room for the path and one NUL, but not the second NUL, is too small.
  EXPECT_EQ(QueryDosDeviceA("COM12", node, static_cast<DWORD>(expected.size() + 1)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A COM number with no reservation gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(QueryDosDeviceA("COM13", node, sizeof node), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
