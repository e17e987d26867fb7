// Update runs as the user sees them: each outcome the worker reports, the boxes that come with
// it, and a dialog that cannot be closed while the key is being written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/worker_test_seams.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "support/qt_keys.h"
#include "win32/win32.h"

namespace {

constexpr int kRunTimeoutMs = 60000;
// Three ticks of the dialog's 500 ms timer.
constexpr int kSeveralTicksMs = 1600;

// This is a global because the row's arrange function captures nothing. FailedRun's TearDown
// closes it, so the next test finds the port free.
HANDLE g_portHolder = INVALID_HANDLE_VALUE;

// A failure status with nothing after the prefix, that is, a failure that gave no reason.
bool IsEmptyFailure(const std::string &status) { return status == "Update failed - "; }

struct FailureRow {
  const char *name;
  std::function<void(keysim::SimulatedKey &)> arrange;  // once the key is shown
  const char *reason;
  // Whether the run shows the unowned "Cannot talk to key" box.
  bool cannotTalkBox;
  int flashWrites = 0;  // the key took the image, but does not run it
  // The key may sit in its bootloader: a box owned by the dialog says to keep it plugged in,
  // and Start stays offered to repair it.
  bool keepPluggedBox = false;
  // The line under the status: the run's last step and what went wrong there.
  const char *detail = "";
};

void PrintTo(const FailureRow &row, std::ostream *out) { *out << row.name; }

class FailedRun : public DialogTest, public ::testing::WithParamInterface<FailureRow> {
 protected:
  // Closes the port held by PortHeldElsewhere and resets the handle, so it is closed only once.
  void TearDown() override {
    if (g_portHolder != INVALID_HANDLE_VALUE) CloseHandle(g_portHolder);
    g_portHolder = INVALID_HANDLE_VALUE;
    DialogTest::TearDown();
  }
};

TEST_P(FailedRun, ShowsItsReasonInDarkRedAndOffersStartOnlyToRepairOrForTheNextKey) {
  const FailureRow &row = GetParam();
  keysim::SimulatedKey &key = addKey(UpdatableKey());
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    // The key is let go quiet before the row arranges its fault, so the fault meets the run
    // started next.
    ASSERT_TRUE(key.waitUntilQuiet(3000));
    row.arrange(key);
    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
    // For BootloaderRefused, this is "Update failed - Couldn't start update engine...".
    const std::string failed = std::string("Update failed - ") + row.reason;
    ASSERT_TRUE(waitForStatus(dialog, failed, kRunTimeoutMs));
    // Once the worker is back at polling, every message of the run has been sent, so m_outcomes is
    // complete.
    ASSERT_TRUE(waitFor(workerPolling, 10000));

    // One outcome, and nothing on the way that claimed success or gave no reason.
    EXPECT_EQ(m_outcomes, std::vector<UINT>{WM_UPDATE_FAILED});
    // m_statuses holds each status shown after any message, so a text replaced before this check
    // still counts.
    EXPECT_EQ(std::count(m_statuses.begin(), m_statuses.end(), "Update completed!!"), 0);
    EXPECT_EQ(std::count_if(m_statuses.begin(), m_statuses.end(), IsEmptyFailure), 0);
    EXPECT_EQ(text(dialog, IDC_STATUS), failed);
    Look status = look(dialog, IDC_STATUS);
    // Rgb(150, 0, 0) is 0x000096 as a COLORREF.
    EXPECT_EQ(status.background, Rgb(150, 0, 0));
    EXPECT_EQ(status.foreground, kRgbWhite);
    EXPECT_TRUE(look(dialog, IDOK).enabled);
    // Only the two Confirming rows expect one write; every other run stops before the key takes
    // the image.
    EXPECT_EQ(key.flashWrites(), row.flashWrites);
    // The reason beneath, whole, in the dialog's font, and told to screen readers with the status.
    HWND reason = GetDlgItem(dialog, IDC_FAIL_DETAIL);
    EXPECT_TRUE(IsWindowVisible(reason));
    EXPECT_EQ(text(dialog, IDC_FAIL_DETAIL), row.detail);
    EXPECT_EQ(FrameworkStaticShownText(reason), row.detail);
    // The width fits the room, so the detail is shown whole, not cut with dots.
    EXPECT_LE(FrameworkStaticTextWidth(reason, row.detail), FrameworkStaticTextRoom(reason));
    EXPECT_EQ(look(dialog, IDC_FAIL_DETAIL).fontFamily, look(dialog, IDC_STATUS).fontFamily);
    EXPECT_EQ(look(dialog, IDC_FAIL_DETAIL).fontPixelSize, look(dialog, IDC_STATUS).fontPixelSize);
    EXPECT_EQ(FrameworkAccessibleDescription(GetDlgItem(dialog, IDC_STATUS)), row.detail);

    // Taking the records empties them, so a later take returns only boxes shown after this one.
    std::vector<FrameworkMessageBoxRecord> boxes = FrameworkTakeMessageBoxRecords();
    if (row.cannotTalkBox) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Cannot talk to key");
      EXPECT_EQ(boxes[0].text, "Cannot talk to key for update.\nPlease click OK, then re-insert key and try again");
      EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_SYSTEMMODAL));
      EXPECT_EQ(boxes[0].owner, nullptr);
      EXPECT_EQ(boxes[0].modality, 0) << "a box without an owner blocks no window";
      // This box has no owner, is system-modal, and comes from a thread other than the GUI thread.
      EXPECT_NE(boxes[0].threadId, GetCurrentThreadId());
    } else if (row.keepPluggedBox) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Keep the key plugged in");
      EXPECT_EQ(boxes[0].text,
                "The update stopped after the key began to take the new firmware, so the key may now be in its "
                "bootloader. Do not unplug it: click 'Start Update' to repair it.");
      EXPECT_EQ(boxes[0].owner, dialog);
      EXPECT_EQ(boxes[0].modality, 1) << "a box is modal to its owner";
      // The status keeps the failure; Start repairs the same key, and the box comes only once.
      EXPECT_TRUE(holdsFor([&] { return look(dialog, IDC_START_UPDATE).enabled; }, kSeveralTicksMs));
      EXPECT_EQ(text(dialog, IDC_STATUS), failed);
      EXPECT_TRUE(FrameworkTakeMessageBoxRecords().empty());
      // The faults are cleared so the repair run succeeds.
      key.setFaults({});
      FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
      // A new run clears the old reason at once.
      EXPECT_FALSE(IsWindowVisible(reason));
      EXPECT_EQ(FrameworkAccessibleDescription(GetDlgItem(dialog, IDC_STATUS)), "");
      ASSERT_TRUE(waitForStatus(dialog, "Update completed!!", kRunTimeoutMs));
      EXPECT_FALSE(IsWindowVisible(reason));
      FrameworkClick(GetDlgItem(dialog, IDOK));
      // The rest, which needs a change of key, does not apply when Start stays offered.
      return;
    } else {
      EXPECT_TRUE(boxes.empty());
    }

    // The same key is not offered again, however many ticks pass ...
    EXPECT_TRUE(holdsFor([&] { return !look(dialog, IDC_START_UPDATE).enabled; }, kSeveralTicksMs));
    EXPECT_EQ(text(dialog, IDC_STATUS), failed);
    // ... only a change of the key count brings Start back, for the next key.
    EXPECT_TRUE(IsWindowVisible(reason));
    // Unplugging changes the key count, which the status reports first.
    key.unplug();
    ASSERT_TRUE(waitForStatus(dialog, "Please connect one VUDire Key"));
    // Another key: the old reason is gone with the old key.
    EXPECT_FALSE(IsWindowVisible(reason));
    EXPECT_EQ(FrameworkAccessibleDescription(GetDlgItem(dialog, IDC_STATUS)), "");
    // Its serial differs from addKey's default SIM0001, as a second key's would.
    addKey(UpdatableKey(), {}, "SIM0002");
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    EXPECT_EQ(look(dialog, IDC_STATUS).background, kButtonFace);
    EXPECT_TRUE(look(dialog, IDC_START_UPDATE).enabled);
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

// Makes the key refuse the commands named by `letters`; the rows use "b" and "p".
keysim::KeyFaults Refusing(const char *letters) {
  keysim::KeyFaults faults;
  faults.errorAnswer = letters;
  return faults;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FailedRun,
    ::testing::Values(FailureRow{"NoImageBuffer", [](keysim::SimulatedKey &) { UpdateWorkerFailNextAllocation(); },
                                 "Unable to open firmware image file", false, 0, false,
                                 "Preparing the update: No memory for the firmware image"},
                      FailureRow{"PortHeldElsewhere",
                                 [](keysim::SimulatedKey &) {
                                   // For port 5, the C++ literal gives the path \\.\COM5.
                                   std::string name = "\\\\.\\COM" + std::to_string(g_nKeyComPort.load());
                                   // Retried for up to 5000 ms. A share mode of 0 opens the port
                                   // exclusively, so the program's own open of the port fails. An
                                   // ASSERT here leaves only the lambda.
                                   ASSERT_TRUE(DialogTest::waitFor(
                                       [&] {
                                         g_portHolder = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                                    nullptr, OPEN_EXISTING, 0, nullptr);
                                         return g_portHolder != INVALID_HANDLE_VALUE;
                                       },
                                       5000));
                                 },
                                 "Couldn't communicate with key.", false, 0, false,
                                 "Preparing the update: Unable to open serial port"},
                      FailureRow{"KeyStopsAnswering",
                                 [](keysim::SimulatedKey &key) {
                                   keysim::KeyFaults faults;
                                   // With no answer to "v", the run cannot query the version and
                                   // shows the Cannot talk box.
                                   faults.noAnswer = "v";
                                   key.setFaults(faults);
                                 },
                                 "Unable to query key F/W version", true, 0, false,
                                 "Preparing the update: The key did not answer the version query"},
                      FailureRow{"BootloaderRefused", [](keysim::SimulatedKey &key) { key.setFaults(Refusing("b")); },
                                 "Couldn't start update engine...", false, 0, false,
                                 "Entering the bootloader: Didn't get response from 'boot to bootloader' cmd from key"},
                      FailureRow{"FlashRefused", [](keysim::SimulatedKey &key) { key.setFaults(Refusing("p")); },
                                 "Couldn't start update engine...", false, 0, true,
                                 "Writing the firmware: Key didn't accept flash write command"},
                      FailureRow{"BackInItsBootloader",
                                 [](keysim::SimulatedKey &key) {
                                   keysim::KeyFaults faults;
                                   faults.bootloaderAfterReboot = true;
                                   key.setFaults(faults);
                                 },
                                 "Key is still in its bootloader after the update", false, 1, true,
                                 "Confirming the update: Key is still in its bootloader after the update"},
                      FailureRow{"BackWithItsOldVersion",
                                 [](keysim::SimulatedKey &key) {
                                   keysim::KeyFaults faults;
                                   faults.keepOldVersion = true;
                                   key.setFaults(faults);
                                 },
                                 "Key runs version 1.44 after the update, not 1.46", false, 1, false,
                                 "Confirming the update: Key runs version 1.44 after the update, not 1.46"}),
    [](const ::testing::TestParamInfo<FailureRow> &info) { return std::string(info.param.name); });

class UpdateRun : public DialogTest {};

TEST_F(UpdateRun, AKeyAlreadyRunningTheImageIsReportedInDarkRedWithABoxOwnedByTheDialog) {
  keysim::KeyConfig current = UpdatableKey();
  // With this higher app version, the dialog reports the key already up to date and keeps Start
  // disabled.
  current.appVersion = 0x102E;
  keysim::SimulatedKey &key = addKey(current);
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "REDere Zud 2.0 already up-to-date.  Insert another key to update."));
    Look start = look(dialog, IDC_START_UPDATE);
    EXPECT_EQ(start.text, "Not Ready");
    EXPECT_FALSE(start.enabled);
    // The dialog offers no update here; the request reaches the worker as the button would send it.
    ASSERT_EQ(SendToUpdateWorker(WM_START_UPDATE, 0, 0), 0);
    const std::string failed = "Update failed - RUV Ivure Raravazo version 1.46 already loaded";
    ASSERT_TRUE(waitForStatus(dialog, failed, kRunTimeoutMs));
    ASSERT_TRUE(waitFor(workerPolling, 10000));
    Look status = look(dialog, IDC_STATUS);
    EXPECT_EQ(status.background, Rgb(150, 0, 0));
    EXPECT_EQ(status.foreground, kRgbWhite);
    EXPECT_EQ(m_outcomes, std::vector<UINT>{WM_KEY_ALREADY_UPDATED});
    EXPECT_EQ(std::count(m_statuses.begin(), m_statuses.end(), "Update completed!!"), 0);

    std::vector<FrameworkMessageBoxRecord> boxes = FrameworkTakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Key already updated");
    EXPECT_EQ(boxes[0].text,
              "Key is already updated to version 1.46.\n\nPlease click OK, then insert another key and try again.");
    EXPECT_EQ(boxes[0].type, 0x41030u);
    EXPECT_EQ(boxes[0].owner, dialog);
    EXPECT_EQ(boxes[0].modality, 1) << "a box is modal to its owner";
    // Unlike the Cannot talk box, this one is shown from the GUI thread.
    EXPECT_EQ(boxes[0].threadId, GetCurrentThreadId());
    EXPECT_FALSE(look(dialog, IDC_START_UPDATE).enabled);
    EXPECT_TRUE(look(dialog, IDOK).enabled);
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  // Checked after the dialog closed: the key never took the image.
  EXPECT_EQ(key.flashWrites(), 0);
}

TEST_F(UpdateRun, ASnifferBuildAsksForAPowerCycleBeforeItIsReportedCompleted) {
  keysim::KeyConfig config = UpdatableKey();
  // After its flash the key reports app type 2, which the run answers with the power-cycle box.
  config.appTypeAfterFlash = 2;
  addKey(config);
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
    // The box is answered before the outcome: by the time "completed" shows, it was recorded.
    std::vector<FrameworkMessageBoxRecord> boxesBeforeCompleted;
    // The records are taken the moment "completed" shows, so the box must have been recorded
    // before the outcome.
    ASSERT_TRUE(waitFor(
        [&] {
          if (text(dialog, IDC_STATUS) != "Update completed!!") return false;
          boxesBeforeCompleted = FrameworkTakeMessageBoxRecords();
          return true;
        },
        kRunTimeoutMs));
    ASSERT_EQ(boxesBeforeCompleted.size(), 1u);
    EXPECT_EQ(boxesBeforeCompleted[0].caption, "Power cycle necessary");
    EXPECT_EQ(boxesBeforeCompleted[0].text, "Key was updated to sniffer firmware.\nPlease power cycle the radio");
    EXPECT_EQ(boxesBeforeCompleted[0].type, static_cast<UINT>(MB_SYSTEMMODAL));
    EXPECT_EQ(boxesBeforeCompleted[0].owner, nullptr);
    ASSERT_TRUE(waitFor(workerPolling, 10000));
    EXPECT_EQ(m_outcomes, std::vector<UINT>{WM_UPDATE_DONE});
    EXPECT_EQ(std::count_if(m_statuses.begin(), m_statuses.end(),
                            [](const std::string &status) { return status.rfind("Update failed", 0) == 0; }),
              0);
    Look status = look(dialog, IDC_STATUS);
    // Success shows green, Rgb(0, 128, 0), with white text.
    EXPECT_EQ(status.background, Rgb(0, 128, 0));
    EXPECT_EQ(status.foreground, kRgbWhite);
    EXPECT_EQ(text(dialog, IDC_KEY_FIRMWARE), "Monitor tool version 1.46");
    EXPECT_TRUE(look(dialog, IDOK).enabled);
    // A success, too, does not offer Start again for the same key.
    EXPECT_TRUE(holdsFor([&] { return !look(dialog, IDC_START_UPDATE).enabled; }, kSeveralTicksMs));
    EXPECT_EQ(text(dialog, IDC_STATUS), "Update completed!!");
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

struct CloseWay {
  const char *name;
  std::function<void(HWND dialog)> attempt;
};

void PrintTo(const CloseWay &way, std::ostream *out) { *out << way.name; }

class ClosingMidUpdate : public DialogTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(ClosingMidUpdate, IsRefusedUntilTheOutcomeThenEndsTheProgram) {
  const CloseWay &way = GetParam();
  keysim::KeyFaults slowFlash;
  slowFlash.lateReplyMs['p'] = 4000;  // keeps the run in its flash write for a while
  keysim::SimulatedKey &key = addKey(UpdatableKey(), slowFlash);
  INT_PTR result = runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
    // In its bootloader the key holds back the flash reply: the run is mid-write for a while.
    ASSERT_TRUE(waitFor([&] { return key.inBootloader(); }, kRunTimeoutMs)) << text(dialog, IDC_STATUS);
    Look status = look(dialog, IDC_STATUS);
    EXPECT_EQ(status.text, "Upgrading key to ver 1.46 ");
    EXPECT_EQ(status.background, kButtonFace);
    Look start = look(dialog, IDC_START_UPDATE);
    EXPECT_EQ(start.text, "Start Update");
    EXPECT_FALSE(start.enabled);
    // Exit is disabled during the write.
    EXPECT_FALSE(look(dialog, IDOK).enabled);

    way.attempt(dialog);
    // The first close attempt, made mid-write, must leave the dialog running for at least 300 ms.
    EXPECT_TRUE(holdsFor([&] { return !dialogEnded(); }, 300));
    ASSERT_TRUE(waitForStatus(dialog, "Update completed!!", kRunTimeoutMs));
    EXPECT_FALSE(dialogEnded());
    // The attempt did not cut the run short: exactly one write, and a success.
    EXPECT_EQ(key.flashWrites(), 1);

    // The same way of closing, tried after the outcome, now ends the dialog.
    way.attempt(dialog);
    EXPECT_TRUE(waitFor([&] { return dialogEnded(); }, 3000));
    // If it did not, Exit is clicked so the body does not leave the dialog running; the
    // expectation has already failed.
    if (!dialogEnded()) FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  // Each of the three ways ends DoModal with IDCANCEL.
  EXPECT_EQ(result, IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingMidUpdate,
    ::testing::Values(CloseWay{"SystemMenuClose",
                               [](HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
                      CloseWay{"CloseMessage", [](HWND dialog) { SendMessageA(dialog, WM_CLOSE, 0, 0); }},
                      CloseWay{"AltF4", [](HWND) { FrameworkPressKey(keys::kF4, keys::kAlt, nullptr); }}),
    [](const ::testing::TestParamInfo<CloseWay> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Needs no key: the reason control's text is set directly.
TEST_F(UpdateRun, AReasonWiderThanItsLineIsCutWithThreeDotsAndKeptWholeForScreenReaders) {
  runMainDialog([&](HWND dialog) {
    HWND reason = GetDlgItem(dialog, IDC_FAIL_DETAIL);
    ASSERT_NE(reason, nullptr);
    EXPECT_FALSE(IsWindowVisible(reason));  // no run has failed yet
    // 22 characters of prefix plus 200 W's give 222 characters, far wider than the line.
    const std::string wide = "Writing the firmware: " + std::string(200, 'W');
    SetWindowTextA(reason, wide.c_str());
    std::string shown = FrameworkStaticShownText(reason);
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // Checks that the shown text, without its dots, is a prefix of the whole text.
    EXPECT_EQ(wide.rfind(shown.substr(0, shown.size() - 3), 0), 0u) << shown;
    EXPECT_LE(FrameworkStaticTextWidth(reason, shown.c_str()), FrameworkStaticTextRoom(reason));
    // Keeping one more W before the dots would not fit, so no more is cut than the room requires.
    EXPECT_GT(FrameworkStaticTextWidth(reason, (shown.substr(0, shown.size() - 3) + "W...").c_str()),
              FrameworkStaticTextRoom(reason))
        << "cut no more than it must";
    // 400 bytes hold all 222 characters and the null, so the whole text comes back.
    char whole[400] = {};
    GetWindowTextA(reason, whole, sizeof whole);
    EXPECT_EQ(whole, wide);
    // A text that fits is shown unchanged, with no dots.
    SetWindowTextA(reason, "Short");
    EXPECT_EQ(FrameworkStaticShownText(reason), "Short");
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

}  // namespace
