// A key that cannot be used at first: the dialog names its port and the cause, offers nothing,
// and goes on by itself once the cause is gone; a key left in its bootloader is repaired.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "app/published_values.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "tests/common/port_holder.h"
#include "tests/common/run_unprivileged.h"
#include "win32/win32.h"

namespace {

class KeyAccess : public DialogTest {
 protected:
  // The key's device node as the program resolves it.
  std::string keyNode() const { return m_tree->devRoot() + "/ttyACM0"; }

  // The dialog explains the cause (red status, blank key fields, nothing offered), and once
  // `fix` has run it offers the key and updates it, without the key being plugged in again.
  void explainThenUpdate(keysim::SimulatedKey &key, const std::string &cause, const std::function<void()> &fix) {
    runMainDialog([&](HWND dialog) {
      ASSERT_TRUE(waitFor([&] { return text(dialog, IDC_STATUS).find(cause) != std::string::npos; }, 20000))
          << text(dialog, IDC_STATUS);
      std::string status = text(dialog, IDC_STATUS);
      EXPECT_NE(status.find("COM " + std::to_string(g_nKeyComPort.load()) + " (" + keyNode() + ")"), std::string::npos)
          << status;
      EXPECT_EQ(look(dialog, IDC_STATUS).background, Rgb(150, 0, 0));
      EXPECT_EQ(text(dialog, IDC_CONNECTION), "COM " + std::to_string(g_nKeyComPort.load()));
      EXPECT_EQ(text(dialog, IDC_KEY_FIRMWARE), "   ");
      EXPECT_EQ(text(dialog, IDC_KEY_BOOTLOADER), "   ");
      Look start = look(dialog, IDC_START_UPDATE);
      EXPECT_EQ(start.text, "Not Ready");
      EXPECT_FALSE(start.enabled);
      // Retried every two seconds, told once.
      EXPECT_TRUE(holdsFor([&] { return text(dialog, IDC_STATUS) == status; }, 4500));
      std::vector<std::string> lines = listLines(dialog);
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [&](const std::string &line) {
                                return line.find("The key is tried again every 2 seconds.") != std::string::npos;
                              }),
                1);

      fix();
      ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
      EXPECT_EQ(text(dialog, IDC_KEY_FIRMWARE), "RUV Ivure Raravazo version 1.44");
      FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
      ASSERT_TRUE(waitForStatus(dialog, "Update completed!!"));
      FrameworkClick(GetDlgItem(dialog, IDOK));
    });
    EXPECT_EQ(key.appVersion(), 0x102E);
  }
};

TEST_F(KeyAccess, APortTheUserMayNotOpenIsExplainedAndUsedOnceAllowed) {
  // Root opens any node; the user who meets this is an ordinary one.
  if (testsupport::RunUnprivileged()) return;
  keysim::SimulatedKey &key = addKey(UpdatableKey());
  ASSERT_EQ(chmod(keyNode().c_str(), 0), 0);
  explainThenUpdate(key, ": run as root with /InstallDriver", [&] { ASSERT_EQ(chmod(keyNode().c_str(), 0600), 0); });
  bool logged = false;
  for (const std::string &line : logFileLines())
    logged |= line.find("not probed: permission denied") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(KeyAccess, APortHeldByAnotherProgramNamesItAndIsUsedOnceFree) {
  keysim::SimulatedKey &key = addKey(UpdatableKey());
  testsupport::PortHolder holder(keyNode(), "ModemManager");
  ASSERT_TRUE(holder.holds());
  explainThenUpdate(key, "ModemManager holds COM", [&] { holder.release(); });
}

// ModemManager runs as root: an ordinary user cannot see which program holds the port, only
// which programs run. The dialog names the likely one and the command that sends it away.
TEST_F(KeyAccess, AHolderHiddenFromTheUserIsNamedByWhatRunsWithItsFix) {
  testsupport::ServicePortHolder service("ModemManager");
  if (!service.available()) GTEST_SKIP() << "only root can run the holder as another user";
  if (testsupport::RunUnprivileged()) return;
  keysim::SimulatedKey &key = addKey(UpdatableKey());
  ASSERT_TRUE(service.hold(keyNode()));
  explainThenUpdate(key, "ModemManager likely holds COM", [&] { ASSERT_TRUE(service.release()); });
  std::string port = "COM " + std::to_string(g_nKeyComPort.load()) + " (" + keyNode() + ")";
  EXPECT_NE(std::find(m_statuses.begin(), m_statuses.end(),
                      "ModemManager likely holds " + port + ": run sudo vurova2 /InstallDriver"),
            m_statuses.end())
      << ::testing::PrintToString(m_statuses);
  bool logged = false;
  for (const std::string &line : logFileLines())
    logged |= line.find("not probed: port busy (error 5, host error 11, holder hidden, ModemManager runs)") !=
              std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(KeyAccess, AKeyThatDoesNotAnswerIsExplainedAndUsedOnceItAnswers) {
  keysim::KeyFaults silent;
  silent.noAnswer = "v";
  keysim::SimulatedKey &key = addKey(UpdatableKey(), silent);
  explainThenUpdate(key, "does not answer: plug it in again", [&] { key.setFaults({}); });
}

// An update cut short leaves the key running its bootloader; the dialog offers the repair.
TEST_F(KeyAccess, AKeyLeftInItsBootloaderIsOfferedTheRepairAndRepaired) {
  keysim::KeyConfig config = UpdatableKey();
  config.startInBootloader = true;
  keysim::SimulatedKey &key = addKey(config);
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog,
                              "An earlier update did not finish: click 'Start Update' to restore the key's "
                              "firmware."));
    EXPECT_EQ(look(dialog, IDC_STATUS).background, kButtonFace);
    // The line that fits the status field leaves out what the list says in full.
    std::vector<std::string> lines = listLines(dialog);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "The key is in its bootloader: an earlier update did not finish. Click 'Start Update' to "
                        "restore its firmware."),
              lines.end())
        << ::testing::PrintToString(lines);
    Look firmware = look(dialog, IDC_KEY_FIRMWARE);
    EXPECT_EQ(firmware.background, kButtonFace);  // not the red of a key that cannot be updated
    EXPECT_EQ(firmware.text.rfind("Bootloader version", 0), 0u) << firmware.text;
    Look start = look(dialog, IDC_START_UPDATE);
    EXPECT_EQ(start.text, "Start Update");
    ASSERT_TRUE(start.enabled);
    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
    ASSERT_TRUE(waitForStatus(dialog, "Update completed!!"));
    EXPECT_EQ(text(dialog, IDC_KEY_FIRMWARE), "RUV Ivure Raravazo version 1.46");
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  EXPECT_FALSE(key.inBootloader());
  EXPECT_EQ(key.appVersion(), 0x102E);
  EXPECT_EQ(key.appType(), 129);
}

}  // namespace
