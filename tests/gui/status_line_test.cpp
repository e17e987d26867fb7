// The status line is where the dialog's user looks: every text it can show fits it whole, and
// what the user must know reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/key_situation.h"
#include "app/probe_failure.h"
#include "app/user_paths.h"
#include "app/window/main_dialog.h"
#include "framework/gui/shown_text.h"
#include "key/versions.h"
#include "language/catalogue.h"
#include "platform/user_notice.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "win32/win32.h"

namespace {

class StatusLine : public DialogTest {};

constexpr int kImageType = 129;

// Each text the dialog can put in its status line, with the widest values it meets in use: a
// two-digit COM number, a usual device node, a program name as long as the system keeps one.
std::vector<std::string> StatusTexts() {
  std::vector<std::string> texts;
  const int versions[] = {0x102E, 0x7FFF};
  struct Situation {
    int count, failure, appVersion, appType;
  } situations[] = {
      {0, 0, 0, 0},        {2, 0, 0, 0},      {1, 0, 0x102E, kImageType}, {1, 0, 0x102C, kImageType},
      {1, 0, 0x102E, 128}, {1, 0, 0x0000, 1},
  };
  for (const Situation &s : situations) {
    KeySituationView view;
    DescribeKeySituation(s.count, 12, s.failure, "", s.appVersion, s.appType, 0x102E, kImageType, &view);
    texts.push_back(view.statusText);
  }
  const int failures[] = {PROBE_NO_PERMISSION, PROBE_PORT_BUSY, PROBE_NO_ANSWER, PROBE_NOT_A_PORT, PROBE_OPEN_FAILED};
  const char *holders[] = {"", "ModemManager", "fifteen-letters"};
  const char *likely[] = {"", "ModemManager", "brltty"};
  for (int failure : failures) {
    for (const char *holder : holders) {
      for (const char *guess : likely) {
        ProbeFailureReport report{failure, 12, "/dev/ttyACM0", holder, 16, 4294967295u, guess, nullptr};
        for (int words = 0; words < PROBE_WORDS_COUNT; ++words) {
          ProbeFailureTexts described;
          DescribeProbeFailureIn(&report, words, &described);
          texts.push_back(described.status);
        }
      }
    }
  }
  char text[300];
  for (int version : versions) {
    FormatUpgradingText(version, text, sizeof text);
    texts.push_back(text);
  }
  texts.push_back(UPDATE_COMPLETED_TEXT);
  std::vector<std::string> reasons = {"Unable to open firmware image file", "Couldn't communicate with key.",
                                      "Unable to query key F/W version", "Couldn't launch update engine...",
                                      "Couldn't start update engine...",
                                      "Key is still in its bootloader after the update",
                                      // The widest version words a key can report.
                                      "Key runs version 7.4095eng after the update, not 7.4095eng",
                                      "Key does not run the new firmware after the update"};
  for (int type : {0, 1, 2, 3, 4, 5, 16, 128, 129, 999})
    reasons.push_back(std::string(AppTypeName(type)) + " version 127.255 already loaded");
  for (const std::string &reason : reasons) {
    FormatUpdateFailedText(reason.c_str(), text, sizeof text);
    texts.push_back(text);
  }
  FormatLogFileFailedText(4294967295u, text, sizeof text);
  texts.push_back(text);
  return texts;
}

TEST_F(StatusLine, EveryTextTheDialogCanShowFitsTheFieldWhole) {
  runMainDialog([&](HWND dialog) {
    HWND status = GetDlgItem(dialog, IDC_STATUS);
    // The template's font at its size: "Arial" 10 is served by its metric twin.
    Look field = look(dialog, IDC_STATUS);
    EXPECT_EQ(field.fontFamily, "Liberation Sans");
    EXPECT_EQ(field.fontPixelSize, 13);
    int room = FrameworkEditTextRoom(status);
    ASSERT_GT(room, 0);
    ASSERT_LT(room, field.width);
    EXPECT_GT(FrameworkEditTextWidth(status, std::string(120, 'e').c_str()), room);  // a text can be too wide
    for (const std::string &text : StatusTexts()) {
      EXPECT_LE(FrameworkEditTextWidth(status, text.c_str()), room) << '"' << text << "\" is cut off";
    }
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

// The texts the dialog sets in its other controls, with their widest values.
struct ControlTexts {
  int id;
  std::vector<std::string> texts;
};
std::vector<ControlTexts> OtherControlTexts() {
  std::vector<ControlTexts> controls = {
      {IDC_START_UPDATE, {"Start Update", "Not Ready"}},
      {IDOK, {"E&xit", "D&one"}},
      {IDC_CONNECTION, {"Looking for VUDire Keys...", "No VUDire Keys are connected.  ", "COM 255"}},
      {IDC_KEY_BOOTLOADER, {"Bootloader version 127.255eng"}},
      {IDC_IMAGE_VERSION, {"Firmware version 127.255eng"}},
  };
  ControlTexts firmware{IDC_KEY_FIRMWARE, {}};
  for (int type : {0, 1, 2, 3, 4, 5, 16, 128, 129, 999})
    firmware.texts.push_back(std::string(AppTypeName(type)) + " version 127.255eng");
  controls.push_back(firmware);
  return controls;
}

// Every static and button the template made, and every text set later, in the run's language:
// each fits its control whole in the dialog's font.
void ExpectEveryTextFits(HWND dialog, const std::vector<ControlTexts> &later) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    char text[1024] = "";
    GetWindowTextA(child, text, sizeof text);
    // The About box's separator is a rule drawn wider than its place on purpose.
    if (text[0] == '\0' || std::string(text).find_first_not_of('_') == std::string::npos) continue;
    int staticRoom = FrameworkStaticTextRoom(child), buttonRoom = FrameworkButtonTextRoom(child);
    if (staticRoom >= 0) {
      EXPECT_LE(FrameworkStaticTextWidth(child, text), staticRoom) << '"' << text << "\" is cut off";
      // Drawn as the letters the catalogue holds (its texts are UTF-8), not as one byte each.
      if ((GetWindowLongA(child, GWL_STYLE) & SS_NOPREFIX) != 0 || std::string(text).find('&') == std::string::npos) {
        EXPECT_EQ(FrameworkStaticShownText(child), text);
      }
    }
    if (buttonRoom >= 0) {
      EXPECT_LE(FrameworkButtonTextWidth(child, text), buttonRoom) << '"' << text << "\" is cut off";
    }
  }
  for (const ControlTexts &control : later) {
    HWND child = GetDlgItem(dialog, control.id);
    for (const std::string &english : control.texts) {
      std::string shown = ShownText(english.c_str());
      int width = FrameworkButtonTextWidth(child, shown.c_str()), room = FrameworkButtonTextRoom(child);
      if (room < 0) {
        width = FrameworkStaticTextWidth(child, shown.c_str());
        room = FrameworkStaticTextRoom(child);
      }
      if (room < 0) {
        width = FrameworkEditTextWidth(child, shown.c_str());
        room = FrameworkEditTextRoom(child);
      }
      EXPECT_LE(width, room) << '"' << shown << "\" is cut off";
    }
  }
}

class WindowLanguage : public DialogTest, public ::testing::WithParamInterface<const char *> {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_EQ(SetTextLanguage(GetParam()), 0);
    AfxSetTextTranslator([](const char *text) { return ShownText(text); });
  }
};

TEST_P(WindowLanguage, EveryTextOfEveryControlFitsItWhole) {
  // A language the programs carry translates the window's texts, not only English's.
  if (std::string(GetParam()) != "en") {
    EXPECT_NE(ShownText("Start Update"), "Start Update");
  }
  bool aboutShown = false;
  onNestedDialog([&](HWND about) {
    aboutShown = true;
    ExpectEveryTextFits(about, {});
    FrameworkClick(GetDlgItem(about, IDOK));
  });
  runMainDialog([&](HWND dialog) {
    ExpectEveryTextFits(dialog, OtherControlTexts());
    HWND status = GetDlgItem(dialog, IDC_STATUS);
    int room = FrameworkEditTextRoom(status);
    for (const std::string &text : StatusTexts()) {
      std::string shown = ShownText(text.c_str());
      EXPECT_LE(FrameworkEditTextWidth(status, shown.c_str()), room) << '"' << shown << "\" is cut off";
    }
    SendMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_TRUE(aboutShown);
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowLanguage, ::testing::Values("en", "de", "es", "fr", "ja"));

// A box's words come from the catalogue and its buttons from Qt's own translations, in the same
// language; the caption it is answered by is the shown one.
TEST_F(DialogTest, AMessageBoxSpeaksTheUsersLanguageButtonsIncluded) {
  // Spanish: Qt's own word for OK differs from the English one there.
  ASSERT_EQ(SetTextLanguage("es"), 0);
  AfxSetTextTranslator([](const char *text) { return ShownText(text); });
  AfxSetInterfaceLanguage("es");
  const char *text = "Cannot talk to key for update.\nPlease click OK, then re-insert key and try again";
  const std::string caption = ShownText("Cannot talk to key");
  ASSERT_NE(caption, "Cannot talk to key");
  FrameworkSetMessageBoxShownHook([](const FrameworkMessageBoxRecord &) {});  // answered below
  std::atomic<int> answer{0};
  std::unique_ptr<std::thread> asking;
  runMainDialog([&](HWND dialog) {
    asking = std::make_unique<std::thread>(
        [&answer, dialog, text] { answer.store(ShowUserNotice(dialog, text, "Cannot talk to key", MB_OK)); });
    ASSERT_TRUE(waitFor([] { return !FrameworkOpenMessageBoxes().empty(); }, 5000));
    FrameworkMessageBoxRecord box = FrameworkOpenMessageBoxes()[0];
    EXPECT_EQ(box.caption, caption);
    EXPECT_EQ(box.text, ShownText(text));
    std::vector<std::string> buttons = FrameworkMessageBoxButtons(caption);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Aceptar"})) << ::testing::PrintToString(buttons);
    EXPECT_TRUE(FrameworkAnswerMessageBox(caption, IDOK));
    ASSERT_TRUE(waitFor([&answer] { return answer.load() != 0; }, 5000));
    EXPECT_EQ(answer.load(), IDOK);
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  if (asking != nullptr) asking->join();
}

// Every text the window shows comes from the catalogue: in the pseudo-language each is
// bracketed, so one that stayed plain escaped it. Data (versions, the COM number, the product's
// own title, the web address and phone number) carry no words of ours.
TEST_F(DialogTest, InThePseudoLanguageNoTextOfTheWindowStaysPlain) {
  ASSERT_EQ(SetTextLanguage("qps"), 0);
  AfxSetTextTranslator([](const char *text) { return ShownText(text); });
  auto expectBracketed = [](HWND window) {
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      char text[1024] = "";
      GetWindowTextA(child, text, sizeof text);
      std::string shown = text;
      if (shown.find_first_not_of(' ') == std::string::npos || shown.rfind("VARovu Viz 2.0 Ididur Idudari", 0) == 0 ||
          shown.rfind("www.", 0) == 0 || shown.rfind("+1 ", 0) == 0 || shown.rfind("___", 0) == 0 ||
          shown.find_first_not_of("0123456789.eng ") == std::string::npos)
        continue;
      EXPECT_EQ(shown.front(), '[') << "escaped the catalogue: \"" << shown << '"';
      EXPECT_EQ(shown.back(), ']') << "escaped the catalogue: \"" << shown << '"';
    }
  };
  bool aboutShown = false;
  onNestedDialog([&](HWND about) {
    aboutShown = true;
    expectBracketed(about);
    char caption[200] = "";
    GetWindowTextA(about, caption, sizeof caption);
    EXPECT_EQ(caption[0], '[') << caption;
    FrameworkClick(GetDlgItem(about, IDOK));
  });
  addKey(UpdatableKey());
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitFor([&] { return text(dialog, IDC_KEY_FIRMWARE).find("1.44") != std::string::npos; }));
    expectBracketed(dialog);
    EXPECT_EQ(text(dialog, IDC_STATUS), ShownText("Click 'Start Update' to begin."));
    SendMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_TRUE(aboutShown);
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

// A folder where the log file should be: no user, root neither, can write the file.
void BlockLogFile() {
  std::filesystem::create_directories(g_szLogFilePath);
  ASSERT_TRUE(std::filesystem::is_directory(g_szLogFilePath));
}

constexpr const char *kLogNotice = "The log file cannot be written (error 31); the update works without it.";
constexpr const char *kNoKeyPrompt = "Please connect one VUDire Key";

// The list, which the dialog hides, has the full line; the status line says it while no key is
// shown, and not again once a key has been shown after it.
TEST_F(StatusLine, ALogFileThatCannotBeWrittenIsSaidOnceWhileNoKeyIsShown) {
  BlockLogFile();
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitFor([&] { return text(dialog, IDC_CONNECTION) == "No VUDire Keys are connected.  "; }));
    ASSERT_TRUE(waitForStatus(dialog, kLogNotice));
    EXPECT_EQ(look(dialog, IDC_STATUS).background, kButtonFace);
    EXPECT_TRUE(holdsFor([&] { return text(dialog, IDC_STATUS) == kLogNotice; }, 1500));

    keysim::SimulatedKey &key = addKey(UpdatableKey());
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    key.unplug();
    ASSERT_TRUE(waitForStatus(dialog, kNoKeyPrompt));
    std::vector<std::string> lines = listLines(dialog);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) {
                              return line.find("The log file " + std::string(g_szLogFilePath) + " cannot be written") !=
                                     std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(lines);
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

// A key shown first is more important; the notice waits for the first moment no key is shown.
TEST_F(StatusLine, ALogNoticeWaitsWhileAKeyIsShown) {
  BlockLogFile();
  keysim::SimulatedKey &key = addKey(UpdatableKey());
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    EXPECT_TRUE(holdsFor([&] { return text(dialog, IDC_STATUS) == "Click 'Start Update' to begin."; }, 1500));
    key.unplug();
    ASSERT_TRUE(waitForStatus(dialog, kLogNotice));
    ASSERT_TRUE(key.plugIn());
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    key.unplug();
    ASSERT_TRUE(waitForStatus(dialog, kNoKeyPrompt));
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

}  // namespace
