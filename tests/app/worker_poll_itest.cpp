// The polling half of the update worker: which keys it probes and what it publishes.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "app/probe_failure.h"
#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/update_worker_internal.h"
#include "keysim/virtual_device.h"
#include "logging/logger.h"
#include "support/worker_fixture.h"
#include "win32/comm.h"
#include "win32/kernel.h"
#include "win32/window.h"

namespace {

TEST_F(WorkerTest, WithoutAKeyZeroIsPublishedAndNoPortIsOpened) {
  keysim::UsbSerialIdentity other;
  other.vendorId = 0x0403;
  other.productId = 0x6001;
  other.serial = "FT1";
  other.product = "USB Serial";
  keysim::VirtualSerialDevice adapter(*m_tree, other);
  std::string received;
  adapter.setReceiver(
      [&](const uint8_t *data, size_t length) { received.append(reinterpret_cast<const char *>(data), length); });
  ASSERT_TRUE(adapter.plugIn());
  g_nKeyCount.store(-5);
  startWorker();
  EXPECT_TRUE(waitUntil([] { return g_nKeyCount.load() == 0; }, 5000));
  ASSERT_TRUE(waitForPolls(10));
  EXPECT_EQ(g_nKeyCount.load(), 0);
  EXPECT_EQ(g_nKeyComPort.load(), -2);
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(m_dialog->events().empty());
}

TEST_F(WorkerTest, TwoKeysAreCountedNotProbedAndTheOneLeftIsProbedAtOnce) {
  keysim::SimulatedKey &first = addKey(AttachedKeyConfig(), {}, "SIMA");
  keysim::SimulatedKey &second = addKey(AttachedKeyConfig(), {}, "SIMB");
  startWorker();
  ASSERT_TRUE(waitUntil([] { return g_nKeyCount.load() == 2; }, 5000));
  ASSERT_TRUE(waitForPolls(10));
  EXPECT_EQ(countCommands(first, 'v'), 0);
  EXPECT_EQ(countCommands(second, 'v'), 0);
  EXPECT_EQ(g_nKeyComPort.load(), -2);

  first.unplug();
  ASSERT_TRUE(waitForProbedKey());
  EXPECT_EQ(countCommands(second, 'v'), 1);
  EXPECT_EQ(countCommands(first, 'v'), 0);
  EXPECT_EQ(g_nKeyComPort.load(), comNumberOfKey());
  EXPECT_STREQ(g_szKeyFirmwareText, "RUV Ivure Raravazo version 1.44");
  EXPECT_STREQ(g_szBootloaderText, "Bootloader version 1.32");
  EXPECT_EQ(g_nKeyAppVersion.load(), 0x102C);
  EXPECT_EQ(g_nKeyAppType.load(), 129);
  EXPECT_TRUE(m_dialog->waitForListLine("REDere Zud 2.0 found on COM ", 2000));
}

TEST_F(WorkerTest, AKeyThatStaysIsProbedOnceAndOneOnAnotherPortAgain) {
  keysim::SimulatedKey &first = addKey(AttachedKeyConfig(), {}, "SIMA");
  startWorker();
  ASSERT_TRUE(waitForProbedKey());
  int firstPort = g_nKeyComPort.load();
  ASSERT_TRUE(waitForPolls(10));
  EXPECT_EQ(countCommands(first, 'v'), 1);

  keysim::KeyConfig newer = AttachedKeyConfig();
  newer.appVersion = 0x102D;
  first.unplug();
  keysim::SimulatedKey &second = addKey(newer, {}, "SIMB");
  ASSERT_TRUE(waitUntil([&] { return g_nKeyComPort.load() != firstPort && g_nKeyCount.load() == 1; }, 10000));
  EXPECT_EQ(countCommands(second, 'v'), 1);
  EXPECT_EQ(g_nKeyAppVersion.load(), 0x102D);
}

int CountListLines(DialogDouble &dialog, const std::string &text) {
  int count = 0;
  for (const std::string &line : dialog.listLines()) count += line.find(text) != std::string::npos;
  return count;
}

// A key that fails its probe is counted with its own port and cause, never with values of an
// earlier key, and is tried again every two seconds until it answers, without a re-plug.
TEST_F(WorkerTest, AKeyThatDoesNotAnswerIsToldOnceAndProbedAgainUntilItAnswers) {
  keysim::KeyFaults silent;
  silent.noAnswer = "v";
  keysim::SimulatedKey &key = addKey(AttachedKeyConfig(), silent);
  startWorker();
  int port = comNumberOfKey();
  ASSERT_TRUE(waitUntil([] { return g_nKeyProbeFailure.load() == PROBE_NO_ANSWER && g_nKeyCount.load() == 1; }, 10000));
  EXPECT_EQ(g_nKeyComPort.load(), port);
  EXPECT_NE(std::string(g_szProbeFailText).find("The key on COM " + std::to_string(port) + " ("), std::string::npos)
      << g_szProbeFailText;
  EXPECT_NE(std::string(g_szProbeFailText).find(") does not answer: plug it in again"), std::string::npos)
      << g_szProbeFailText;
  // Retried, but told once.
  ASSERT_TRUE(waitUntil([&] { return countCommands(key, 'v') >= 3; }, 15000));
  EXPECT_EQ(CountListLines(*m_dialog, "does not answer"), 1);
  EXPECT_TRUE(m_dialog->events().empty());

  key.setFaults({});
  ASSERT_TRUE(waitUntil([] { return g_nKeyProbeFailure.load() == PROBE_SUCCEEDED; }, 10000));
  EXPECT_EQ(g_nKeyCount.load(), 1);
  EXPECT_STREQ(g_szKeyFirmwareText, "RUV Ivure Raravazo version 1.44");
  int probes = countCommands(key, 'v');
  // A key that answered is not probed again while it stays (more polls than a retry's wait).
  ASSERT_TRUE(waitForPolls(45));
  EXPECT_EQ(countCommands(key, 'v'), probes);

  StopUpdateWorker();
  StopLogger();
  std::string log;
  for (const std::string &line : logFileLines()) log += line + "\n";
  EXPECT_NE(log.find("COM " + std::to_string(port) + " is " + m_tree->devRoot() + "/ttyACM"), std::string::npos) << log;
  EXPECT_NE(log.find("not probed: the key does not answer"), std::string::npos) << log;
  EXPECT_NE(log.find("Key on COM " + std::to_string(port) + " answers now"), std::string::npos) << log;
}

TEST_F(WorkerTest, APortHeldElsewhereIsToldAndTheKeyIsProbedOnceItIsFree) {
  // The holder is this very process, which is never named; an empty process list keeps a
  // ModemManager running on this machine from being named instead. Set before any thread runs.
  std::string noProcesses = m_folder + "/proc";
  ASSERT_EQ(mkdir(noProcesses.c_str(), 0755), 0);
  setenv("VUROVA2_PROC_ROOT", noProcesses.c_str(), 1);
  addKey(AttachedKeyConfig());
  int port = comNumberOfKey();
  ASSERT_GT(port, 0);
  // Another open of the port holds its lock, so the probe cannot open it.
  HANDLE holder = CreateFileA(("\\\\.\\COM" + std::to_string(port)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  startWorker();
  ASSERT_TRUE(waitUntil([] { return g_nKeyProbeFailure.load() == PROBE_PORT_BUSY && g_nKeyCount.load() == 1; }, 10000));
  EXPECT_EQ(std::string(g_szProbeFailText).find("Another program holds COM " + std::to_string(port)), 0u)
      << g_szProbeFailText;
  EXPECT_TRUE(m_dialog->waitForListLine("Unable to open serial port", 5000));
  EXPECT_TRUE(m_dialog->events().empty());

  CloseHandle(holder);
  EXPECT_TRUE(waitUntil([] { return g_nKeyProbeFailure.load() == PROBE_SUCCEEDED; }, 10000));
  EXPECT_STREQ(g_szKeyFirmwareText, "RUV Ivure Raravazo version 1.44");
  EXPECT_TRUE(m_dialog->waitForListLine("REDere Zud 2.0 found on COM " + std::to_string(port), 2000));
}

TEST_F(WorkerTest, ARequestWhoseWindowIsGoneIsReportedAsNotSent) {
  startWorker();
  ASSERT_TRUE(waitUntil([] { return g_updateWorker.window.load() != nullptr; }, 5000));
  HWND window = g_updateWorker.window.load();
  // The window closes itself and its thread leaves its loop, as at the end of the program.
  ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
  ASSERT_TRUE(waitUntil([&] { return !IsWindow(window); }, 5000));
  EXPECT_EQ(SendToUpdateWorker(WM_START_UPDATE, 0, 0), -2);
  EXPECT_EQ(g_updateWorker.state.load(), WORKER_POLLING);
}

// The order of exit: the worker first, so a probe under way still finishes, then the logger,
// which writes what the probe logged before its threads end.
TEST_F(WorkerTest, StoppingTheWorkerThenTheLoggerKeepsTheProbesLines) {
  keysim::KeyFaults slow;
  slow.lateReplyMs['v'] = 300;
  keysim::SimulatedKey &key = addKey(AttachedKeyConfig(), slow);
  startWorker();
  ASSERT_TRUE(waitUntil([&] { return countCommands(key, 'v') == 1; }, 5000));
  StopUpdateWorker();
  StopLogger();
  std::vector<std::string> lines = logFileLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("Key (HW type 0x"), std::string::npos) << lines[lines.size() - 2];
  EXPECT_NE(lines.back().find("Key is currently running : RUV Ivure Raravazo version 1.44"), std::string::npos)
      << lines.back();
  // Both stop again at process exit; by then there is nothing left to do.
  StopUpdateWorker();
  StopLogger();
  EXPECT_EQ(SendToUpdateWorker(WM_START_UPDATE, 0, 0), -1);
}

}  // namespace
