// The start-up lines both front ends log: the system and version lines in the file, the welcome
// in the list.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/product_texts.h"
#include "app/program_start_log.h"
#include "logging/logger.h"
#include "logging/logger_test_seams.h"
#include "support/dialog_double.h"
#include "win32/hooks.h"
#include "win32/seams_shell.h"

namespace {

// Binary mode keeps every "\r\n" as written, so the text compares byte for byte.
std::string ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(ProgramStartLogger, SystemLineGoesToTheFileAndTheWelcomeToTheList) {
  char pattern[] = "/tmp/vurova2-start-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string path = std::string(pattern) + "/start.log";
  DialogDouble list;
  LoggerShortenStartPause();
  ASSERT_EQ(StartLogger(path.c_str(), list.window()), 0);
  SYSTEMTIME time{};
  time.wYear = 2014;
  time.wMonth = 3;
  time.wDay = 6;
  time.wHour = 9;
  time.wMinute = 5;
  time.wSecond = 7;
  // Fixed time and version values make every stamp and the system line predictable; the expected
  // text shows how these version fields are named.
  Win32SetLocalTimeOverride(&time);
  OSVERSIONINFOEXA version{};
  version.dwPlatformId = VER_PLATFORM_WIN32_NT;
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 1;
  version.dwBuildNumber = 7601;
  version.wProductType = VER_NT_WORKSTATION;
  std::strcpy(version.szCSDVersion, "Service Pack 1");
  Win32SetVersionOverride(&version);

  LogProgramStarted();
  FormatReleaseText(129, 0x102E);
  LogProgramVersions(129, 0x102E);
  LogWelcomeLines(0x102E);
  // 0x902E differs from 0x102E only by the 0x8000 bit, and its welcome below reads "1.46eng"
  // instead of "1.46".
  LogWelcomeLines(0x902E);  // an engineering build
  // Lines reach each destination in order: once the marker is there, all before it are too.
  LogText(LOG_TO_FILE | LOG_TO_LIST, "marker");
  // Waits up to 30 seconds for the marker in the list; its arrival means every earlier list line
  // is there.
  ASSERT_TRUE(list.waitForListLine("marker", 30000));
  // The file is read only after the logger has stopped.
  StopLogger();

  // The file holds the system, version and marker lines; the welcome lines never reach it.
  EXPECT_EQ(ReadWholeFile(path),
            "03/06/2014 09:05:07 Program started - Operating system is: Windows 7 Service Pack 1 Build 7601\r\n"
            // The suite always carries the generated test image, and the log must say so.
            "03/06/2014 09:05:07 VARovu Viz 2.0 Ididur Idudari V 3.0 - carries RUV Ivure Raravazo firmware 1.46"
            " - TEST BUILD: carries the generated test image, not firmware for a real key\r\n"
            "marker\r\n");
  std::vector<std::string> welcome = {
      "Welcome to the VARovu Viz 2.0 Ididur Idudari.",
      "This utility loads version 1.46 of the REDere Zud 2.0 firmware ",
      " ",
      "Insert REDere Zud 2.0 into any available USB port to begin.",
      " ",
      "NOTE - Future versions of this utility will replace this window with a",
      "       simplified status line.",
      " ",
  };
  std::vector<std::string> expected = welcome;
  welcome[1] = "This utility loads version 1.46eng of the REDere Zud 2.0 firmware ";
  // The expected list is the plain welcome, then the engineering copy with its second line
  // changed, then the marker.
  expected.insert(expected.end(), welcome.begin(), welcome.end());
  expected.push_back("marker");
  EXPECT_EQ(list.listLines(), expected);

  // Clears both overrides so later tests see the real time and version.
  Win32SetVersionOverride(nullptr);
  Win32SetLocalTimeOverride(nullptr);
  std::filesystem::remove_all(pattern);
}

}  // namespace
