// The main dialog as its user sees it, against the real worker and simulated keys.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/published_values.h"
#include "app/update_worker.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "support/qt_keys.h"
#include "win32/win32.h"

namespace {

class MainDialog : public DialogTest {};

TEST_F(MainDialog, WithNoKeyItAsksForOneAndOffersOnlyExit) {
  runMainDialog([&](HWND dialog) {
    EXPECT_EQ(look(dialog, 0).text, "VARovu Viz 2.0 Ididur Idudari V 3.0");
    EXPECT_EQ(text(dialog, IDC_IMAGE_VERSION), "Firmware version 1.46");
    // The connection text comes from the worker's poll, so it is waited for. Its two trailing
    // spaces are part of the expected text.
    ASSERT_TRUE(waitFor([&] { return text(dialog, IDC_CONNECTION) == "No VUDire Keys are connected.  "; }));
    EXPECT_EQ(text(dialog, IDC_STATUS), "Please connect one VUDire Key");
    // With no key, the key fields hold three spaces, not an empty string.
    EXPECT_EQ(text(dialog, IDC_KEY_BOOTLOADER), "   ");
    EXPECT_EQ(text(dialog, IDC_KEY_FIRMWARE), "   ");
    Look start = look(dialog, IDC_START_UPDATE);
    EXPECT_EQ(start.text, "Not Ready");
    EXPECT_FALSE(start.enabled);
    Look exit = look(dialog, IDOK);
    EXPECT_EQ(exit.text, "E&xit");
    EXPECT_TRUE(exit.enabled);
    EXPECT_TRUE(exit.focused);  // the first enabled tab stop
    Look status = look(dialog, IDC_STATUS);
    EXPECT_EQ(status.background, kButtonFace);
    EXPECT_FALSE(look(dialog, IDC_LOG_LIST).visible);  // the list is there, but hidden
    // "Arial" is served by its metric twin, so the dialog's units come out as designed.
    EXPECT_EQ(status.fontFamily, "Liberation Sans");
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

TEST_F(MainDialog, StartUpdateRunsToCompletedInGreenWithTheNewVersions) {
  keysim::SimulatedKey &key = addKey(UpdatableKey());
  // runMainDialog returns the dialog's result, checked after the lambda ends.
  INT_PTR result = runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    EXPECT_EQ(text(dialog, IDC_KEY_FIRMWARE), "RUV Ivure Raravazo version 1.44");
    EXPECT_EQ(text(dialog, IDC_KEY_BOOTLOADER), "Bootloader version 1.32");
    EXPECT_EQ(text(dialog, IDC_CONNECTION), "COM " + std::to_string(g_nKeyComPort.load()));
    Look start = look(dialog, IDC_START_UPDATE);
    EXPECT_EQ(start.text, "Start Update");
    ASSERT_TRUE(start.enabled);

    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
    // Checked straight after the click, before the worker can finish.
    EXPECT_FALSE(look(dialog, IDOK).enabled);  // no leaving mid-flash
    EXPECT_FALSE(look(dialog, IDC_START_UPDATE).enabled);
    ASSERT_TRUE(waitForStatus(dialog, "Update completed!!"));
    Look status = look(dialog, IDC_STATUS);
    EXPECT_EQ(status.background, Rgb(0, 128, 0));
    EXPECT_EQ(status.foreground, kRgbWhite);
    EXPECT_EQ(text(dialog, IDC_KEY_FIRMWARE), "RUV Ivure Raravazo version 1.46");
    EXPECT_TRUE(look(dialog, IDOK).enabled);
    EXPECT_FALSE(look(dialog, IDC_START_UPDATE).enabled);  // until another key comes
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(key.appVersion(), 0x102E);
  // No message box was shown during the run.
  EXPECT_TRUE(FrameworkTakeMessageBoxRecords().empty());
  // Exactly one outcome message reached the dialog.
  EXPECT_EQ(m_outcomes, std::vector<UINT>{WM_UPDATE_DONE});
  // Positions in the recorded statuses check order. A missing progress status gives end(), which
  // is never before the completed status's position.
  auto upgrading = std::find(m_statuses.begin(), m_statuses.end(), "Upgrading key to ver 1.46 ");
  auto completed = std::find(m_statuses.begin(), m_statuses.end(), "Update completed!!");
  EXPECT_LT(upgrading, completed);
  // No status ever began with "Update failed", not even for a moment.
  EXPECT_EQ(std::count_if(m_statuses.begin(), m_statuses.end(),
                          [](const std::string &status) { return status.rfind("Update failed", 0) == 0; }),
            0);
}

// Reads the port at call time, after the dialog has published it.
std::string ComText() { return "COM " + std::to_string(g_nKeyComPort.load()); }

// The last `count` lines of the list.
std::vector<std::string> Tail(const std::vector<std::string> &lines, size_t count) {
  // The min guards against lists shorter than count. With 2 lines and a count of 3 it returns both
  // lines instead of stepping before begin.
  return {lines.end() - static_cast<std::ptrdiff_t>(std::min(count, lines.size())), lines.end()};
}

// One key situation. 'status' is what the status field shows and 'listLine' is the list's line;
// their wording may differ, as "update" against "upgrade" in the first row.
struct KeyRow {
  const char *name;
  uint16_t appVersion;
  uint16_t appType;
  const char *firmware;
  const char *status;
  const char *listLine;
  bool startEnabled;
  bool firmwareAlert;
};

void PrintTo(const KeyRow &row, std::ostream *out) { *out << row.name; }

class OneKey : public DialogTest, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(OneKey, ShowsItsVersionsStatusStartButtonAndListLines) {
  const KeyRow &row = GetParam();
  keysim::KeyConfig config = UpdatableKey();
  // Only the version and type differ from the updatable key; the bootloader stays, hence the fixed
  // bootloader text below.
  config.appVersion = row.appVersion;
  config.appType = row.appType;
  addKey(config);
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, row.status));
    EXPECT_EQ(text(dialog, IDC_CONNECTION), ComText());
    EXPECT_EQ(text(dialog, IDC_KEY_BOOTLOADER), "Bootloader version 1.32");
    Look firmware = look(dialog, IDC_KEY_FIRMWARE);
    EXPECT_EQ(firmware.text, row.firmware);
    // Alert rows expect red with white text; the others keep the button-face background.
    EXPECT_EQ(firmware.background, row.firmwareAlert ? Rgb(255, 0, 0) : kButtonFace);
    if (row.firmwareAlert) {
      EXPECT_EQ(firmware.foreground, kRgbWhite);
    }
    EXPECT_EQ(look(dialog, IDC_STATUS).background, kButtonFace);  // an unusable key is no error of ours
    Look start = look(dialog, IDC_START_UPDATE);
    EXPECT_EQ(start.text, row.startEnabled ? "Start Update" : "Not Ready");
    EXPECT_EQ(start.enabled, row.startEnabled);
    EXPECT_TRUE(look(dialog, IDOK).enabled);
    // The list must end with a blank separator, the connection line and the row's own line.
    std::vector<std::string> expected = {" ", "REDere Zud 2.0 connected on COM " + std::to_string(g_nKeyComPort.load()),
                                         row.listLine};
    // Waited for, since list lines may arrive after the status.
    EXPECT_TRUE(waitFor([&] { return Tail(listLines(dialog), 3) == expected; }, 5000))
        << "list ends with " << ::testing::PrintToString(Tail(listLines(dialog), 3));
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

// Same version and type reads as up-to-date. Another type cannot be updated and shows the alert. A
// newer or engineering build of the same type is still offered.
INSTANTIATE_TEST_SUITE_P(
    Situations, OneKey,
    ::testing::Values(KeyRow{"RunningTheImage", 0x102E, 129, "RUV Ivure Raravazo version 1.46",
                             "REDere Zud 2.0 already up-to-date.  Insert another key to update.",
                             "REDere Zud 2.0 already up-to-date.  Insert another key to upgrade.", false, false},
                      KeyRow{"OtherApplicationType", 0x102E, 2, "Monitor tool version 1.46",
                             "REDere Zud 2.0 cannot be updated.  Please contact Tech Support.",
                             "REDere Zud 2.0 cannot be updated.  Please contact Tech Support.", false, true},
                      // A newer build of the same type may be replaced by the carried one.
                      KeyRow{"NewerVersion", 0x1030, 129, "RUV Ivure Raravazo version 1.48",
                             "Click 'Start Update' to begin.", "Click 'Start Update' to update firmware.", true, false},
                      KeyRow{"EngineeringBuildOfTheSameVersion", 0x902E, 129, "RUV Ivure Raravazo version 1.46eng",
                             "Click 'Start Update' to begin.", "Click 'Start Update' to update firmware.", true,
                             false}),
    [](const ::testing::TestParamInfo<KeyRow> &info) { return std::string(info.param.name); });

TEST_F(MainDialog, TwoKeysAreRefusedInRedUntilOneIsRemovedThenTheOtherIsShown) {
  keysim::KeyConfig current = UpdatableKey();
  current.appVersion = 0x102E;
  // The serial numbers keep the two keys apart. The second key is already current, so once it is
  // unplugged the 1.44 firmware and an enabled Start show that the first key remains.
  addKey(UpdatableKey(), {}, "SIM0001");
  keysim::SimulatedKey &second = addKey(current, {}, "SIM0002");
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "More than one VUDire Key is connected.  Connect only one!!!"));
    Look status = look(dialog, IDC_STATUS);
    EXPECT_EQ(status.background, Rgb(150, 0, 0));
    EXPECT_EQ(status.foreground, kRgbWhite);
    // A single space here, unlike the three in the key fields.
    EXPECT_EQ(text(dialog, IDC_CONNECTION), " ");
    EXPECT_EQ(text(dialog, IDC_KEY_BOOTLOADER), "   ");
    EXPECT_EQ(text(dialog, IDC_KEY_FIRMWARE), "   ");
    Look start = look(dialog, IDC_START_UPDATE);
    EXPECT_EQ(start.text, "Not Ready");
    EXPECT_FALSE(start.enabled);
    EXPECT_TRUE(look(dialog, IDOK).enabled);
    std::vector<std::string> expected = {" ", "2 VUDire Keys are connected.", "Connect only one VUDire Key at a time."};
    EXPECT_TRUE(waitFor([&] { return Tail(listLines(dialog), 3) == expected; }, 5000))
        << "list ends with " << ::testing::PrintToString(Tail(listLines(dialog), 3));

    // Removing one key must clear the red refusal without restarting the dialog.
    second.unplug();
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    EXPECT_EQ(look(dialog, IDC_STATUS).background, kButtonFace);
    EXPECT_EQ(text(dialog, IDC_CONNECTION), ComText());
    EXPECT_EQ(text(dialog, IDC_KEY_FIRMWARE), "RUV Ivure Raravazo version 1.44");
    EXPECT_EQ(text(dialog, IDC_KEY_BOOTLOADER), "Bootloader version 1.32");
    EXPECT_TRUE(look(dialog, IDC_START_UPDATE).enabled);
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

struct KeyPress {
  const char *name;
  int key;
  int modifiers;
  const char *text;
  bool endsProgram;  // with IDOK; else the dialog stays
};

void PrintTo(const KeyPress &press, std::ostream *out) { *out << press.name; }

class DialogKeys : public DialogTest, public ::testing::WithParamInterface<KeyPress> {};

TEST_P(DialogKeys, OnTheFocusedExitOnlyEscapeLeavesTheProgramRunning) {
  const KeyPress &press = GetParam();
  INT_PTR result = runMainDialog([&](HWND dialog) {
    // Exit takes focus on its own as the first enabled tab stop, so the test waits for that.
    ASSERT_TRUE(waitFor([&] { return look(dialog, IDOK).focused; }, 5000));
    FrameworkPressKey(press.key, press.modifiers, press.text);
    // Checked straight after the press: Enter, Space and Alt+X (through Exit's mnemonic) end the
    // dialog at once, while Escape must not.
    EXPECT_EQ(dialogEnded(), press.endsProgram);
    if (!press.endsProgram) {
      // Still working: the timer goes on showing the key situation.
      EXPECT_TRUE(waitForStatus(dialog, "Please connect one VUDire Key"));
      EXPECT_FALSE(dialogEnded());
      FrameworkClick(GetDlgItem(dialog, IDOK));
    }
  });
  // Each case ends with IDOK, through either the press itself or the click after Escape.
  EXPECT_EQ(result, IDOK);
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogKeys,
                         ::testing::Values(KeyPress{"Escape", keys::kEscape, keys::kNoModifier, "\x1b", false},
                                           KeyPress{"Enter", keys::kReturn, keys::kNoModifier, "\r", true},
                                           KeyPress{"Space", keys::kSpace, keys::kNoModifier, " ", true},
                                           KeyPress{"AltX", keys::kX, keys::kAlt, "x", true}),
                         [](const ::testing::TestParamInfo<KeyPress> &info) { return std::string(info.param.name); });

TEST_F(MainDialog, TabMovesOnlyBetweenStartWhenEnabledAndExit) {
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Please connect one VUDire Key"));
    ASSERT_TRUE(look(dialog, IDOK).focused);
    FrameworkPressKey(keys::kTab, keys::kNoModifier, "\t");
    EXPECT_TRUE(look(dialog, IDOK).focused);  // Start is disabled: Exit is the only stop

    // A key added while the dialog runs enables Start, and focus stays on Exit.
    addKey(UpdatableKey());
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    ASSERT_TRUE(look(dialog, IDOK).focused);
    FrameworkPressKey(keys::kTab, keys::kNoModifier, "\t");
    EXPECT_TRUE(look(dialog, IDC_START_UPDATE).focused);
    FrameworkPressKey(keys::kTab, keys::kNoModifier, "\t");
    EXPECT_TRUE(look(dialog, IDOK).focused);
    // Shift+Tab arrives as Backtab and moves back to Start.
    FrameworkPressKey(keys::kBacktab, keys::kShift, "\t");
    EXPECT_TRUE(look(dialog, IDC_START_UPDATE).focused);
    // None of the read-only fields or the hidden list took focus during the tabbing.
    for (int id : {IDC_CONNECTION, IDC_STATUS, IDC_KEY_FIRMWARE, IDC_KEY_BOOTLOADER, IDC_LOG_LIST})
      EXPECT_FALSE(look(dialog, id).focused) << id;
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

}  // namespace
