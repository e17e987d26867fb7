// Every text that comes from outside the program is escaped where it enters, before any status
// line, log line or terminal sees it: a process's name, the USB strings sysfs shows, a driver
// package's description, the distribution's name. (The system's error texts are Windows' own:
// win32/extensions_windows.cpp escapes them the same way, device_text_test.cpp states how.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/port_holder.h"
#include "tests/win32/comm_support.h"
#include "win32/extensions.h"
#include "win32/setupapi.h"
#include "win32/shell.h"

namespace {

using commtest::InstanceIdOf;
using commtest::KeyIdentity;

struct Hostile {
  const char *what;
  std::string raw;
  std::string shown;
};

// A carriage return and escape sequences (a forged line, a cleared terminal), a line feed with a
// forged time stamp after it, and printf's conversions, which must stay plain text.
const Hostile kHostile[] = {
    {"CR and ESC", "ab\r\x1b[2J\x1b[31mPWN", "ab\\x0D\\x1B[2J\\x1B[31mPWN"},
    {"LF", "k\n12/13/2026 00:00:00 forged", "k\\x0A12/13/2026 00:00:00 forged"},
    {"percent", "%s%n%x%%", "%s%n%x%%"},
};

std::string DeviceProperty(DWORD property) {
  GUID guid{};
  DWORD count = 0;
  EXPECT_TRUE(SetupDiClassGuidsFromNameExA("Ports", &guid, 1, &count, nullptr, nullptr));
  HDEVINFO set = SetupDiGetClassDevsExA(&guid, nullptr, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  char text[1024] = {};
  DWORD type = 0, required = 0;
  if (SetupDiEnumDeviceInfo(set, 0, &data))
    SetupDiGetDeviceRegistryPropertyA(set, &data, property, &type, reinterpret_cast<BYTE *>(text), sizeof text,
                                      &required);
  SetupDiDestroyDeviceInfoList(set);
  return text;
}

// What each source makes of one raw text, as the program's layers above would get it.
using Source = std::function<std::string(const std::string &raw)>;

std::string ProcessName(const std::string &raw) {
  char proc[] = "/tmp/proc-XXXXXX";
  EXPECT_NE(mkdtemp(proc), nullptr);
  setenv("VUROVA2_PROC_ROOT", proc, 1);
  keysim::FakeDeviceTree tree;
  Win32ResetComNumbers();
  keysim::VirtualSerialDevice device(tree, KeyIdentity());
  EXPECT_TRUE(device.plugIn());
  EXPECT_TRUE(Win32ReserveComNumber(InstanceIdOf(KeyIdentity()).c_str(), 3));
  char node[HOST_PATH_SIZE] = {};
  EXPECT_GT(QueryDosDeviceA("COM3", node, sizeof node), 0u);
  testsupport::PortHolder holder(node, "holder");
  EXPECT_TRUE(holder.holds());
  // Any process names itself (prctl): the holder is listed with the raw text as its name.
  std::string folder = std::string(proc) + "/4242";
  std::filesystem::create_directories(folder + "/fd");
  std::ofstream(folder + "/comm") << raw << "\n";
  EXPECT_EQ(symlink(node, (folder + "/fd/5").c_str()), 0);
  HANDLE port = CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(port, INVALID_HANDLE_VALUE);
  HostOpenFailure failure{};
  EXPECT_TRUE(Win32GetLastOpenFailure(&failure));
  EXPECT_EQ(failure.reason, HOST_REASON_BUSY);
  unsetenv("VUROVA2_PROC_ROOT");
  std::filesystem::remove_all(proc);
  return failure.holder;
}

std::string UsbString(const std::string &raw, bool product) {
  keysim::FakeDeviceTree tree;
  keysim::UsbSerialIdentity identity = KeyIdentity();
  (product ? identity.product : identity.manufacturer) = raw;
  EXPECT_NE(tree.addUsbAcm(identity, "/dev/null"), "");
  return DeviceProperty(product ? SPDRP_DEVICEDESC : SPDRP_MFG);
}

// An installed driver package names the port ("<description> (COM3)").
std::string PackageDescription(const std::string &raw) {
  keysim::FakeDeviceTree tree;
  std::ofstream(tree.driverStore() + "/pkg.inf")
      << "[Manufacturer]\r\nQ=Models\r\n[Models]\r\n%Key%=Install,USB\\VID_1209&PID_0007\r\n"
      << "[Strings]\r\nKey=\"" << raw << "\"\r\n";
  EXPECT_NE(tree.addUsbAcm(KeyIdentity(), "/dev/null"), "");
  Win32ResetComNumbers();
  EXPECT_TRUE(Win32ReserveComNumber(InstanceIdOf(KeyIdentity()).c_str(), 3));
  std::string name = DeviceProperty(SPDRP_FRIENDLYNAME);
  const std::string suffix = " (COM3)";
  EXPECT_EQ(name.size() > suffix.size() ? name.substr(name.size() - suffix.size()) : "", suffix) << name;
  return name.substr(0, name.size() - std::min(name.size(), suffix.size()));
}

// The distribution's name goes into the log's system line.
std::string DistributionName(const std::string &raw) {
  char folder[] = "/tmp/os-release-XXXXXX";
  EXPECT_NE(mkdtemp(folder), nullptr);
  std::string file = std::string(folder) + "/os-release";
  std::ofstream(file) << "NAME=x\nPRETTY_NAME=\"" << raw << "\"\n";
  setenv("VUROVA2_OS_RELEASE", file.c_str(), 1);
  OSVERSIONINFOEXA record{};
  record.dwOSVersionInfoSize = sizeof record;
  EXPECT_TRUE(GetVersionExA(&record));
  unsetenv("VUROVA2_OS_RELEASE");
  std::filesystem::remove_all(folder);
  std::string text = record.szCSDVersion;
  size_t open = text.find(" (");
  return open == std::string::npos || text.back() != ')' ? text : text.substr(open + 2, text.size() - open - 3);
}

TEST(OutsideText, EverySourceEscapesLineBreaksAndEscapesWhereItEntersAndKeepsPercent) {
  struct Named {
    const char *source;
    Source make;
    bool takesLineFeeds;  // an INF line ends at a line feed: no value can hold one
  } sources[] = {
      {"a process's name (/proc/PID/comm), when it holds a port", ProcessName, true},
      {"the USB product string (sysfs)", [](const std::string &raw) { return UsbString(raw, true); }, true},
      {"the USB manufacturer string (sysfs)", [](const std::string &raw) { return UsbString(raw, false); }, true},
      {"a driver package's device description (file contents)", PackageDescription, false},
      {"the distribution's name (/etc/os-release, file contents)", DistributionName, false},
  };
  for (const Named &source : sources) {
    for (const Hostile &hostile : kHostile) {
      if (!source.takesLineFeeds && hostile.raw.find('\n') != std::string::npos) continue;
      SCOPED_TRACE(std::string(source.source) + ", " + hostile.what);
      std::string shown = source.make(hostile.raw);
      EXPECT_EQ(shown, hostile.shown);
      for (unsigned char byte : shown) EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << shown;
    }
  }
}

}  // namespace
