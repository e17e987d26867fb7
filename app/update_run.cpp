// One update run on the polling thread: load the image, decide whether the key needs it,
// prepare the key, run the update sequence and tell the dialog the outcome.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/key_situation.h"
#include "app/published_values.h"
#include "app/run_stop.h"
#include "app/sleep_hold.h"
#include "app/update_phase.h"
#include "app/update_run.h"
#include "app/update_worker.h"
#include "app/update_worker_internal.h"
#include "app/worker_test_seams.h"
#include "key/challenge_exchange.h"
#include "key/firmware_image.h"
#include "key/key_protocol.h"
#include "key/update_check.h"
#include "key/update_sequence.h"
#include "key/versions.h"
#include "language/catalogue.h"
#include "logging/logger.h"
#include "platform/user_notice.h"
#include "win32/window.h"

namespace {

constexpr unsigned kFileFlags = LOG_TO_FILE | LOG_TIME | LOG_DATE;
constexpr unsigned kListTimeFlags = LOG_TO_LIST | LOG_TIME;

// The reason for the status line; the step reached and the engine's own error (or, for a
// failure of the run's own, cause) for the line under it.
void SetFailReason(const char *reason, int kind, const char *cause = nullptr) {
  int phase = g_nUpdatePhase.load();
  g_nUpdateFailKind.store(kind);
  EndUpdatePhases();
  std::memset(g_szFailReason, 0, sizeof(g_szFailReason));
  std::snprintf(g_szFailReason, sizeof(g_szFailReason), "%s", reason);
  const char *step = phase != UPDATE_PHASE_NONE ? UpdatePhaseText(phase) : "Preparing the update";
  const char *error = g_updateWorker.lastError;
  if (error[0] == '\0') error = cause != nullptr ? cause : reason;
  std::memset(g_szFailDetail, 0, sizeof(g_szFailDetail));
  std::snprintf(g_szFailDetail, sizeof(g_szFailDetail), "%s: %s", step, error);
}

// The run's last file line: the outcome, and for a failure the engine's step and error that led
// to it, so the log alone tells support what happened.
void LogOutcome(UINT message) {
  const UpdateWorker &worker = g_updateWorker;
  if (message == WM_UPDATE_DONE) {
    LogFormat(kFileFlags, "Update completed: key runs %s, %s", g_szKeyFirmwareText, g_szBootloaderText);
  } else if (message == WM_KEY_ALREADY_UPDATED) {
    LogFormat(kFileFlags, "Update not needed - %s", g_szFailReason);
  } else if (worker.lastError[0] == '\0') {
    LogFormat(kFileFlags, "Update failed - %s", g_szFailReason);
  } else if (worker.lastStep[0] == '\0') {
    LogFormat(kFileFlags, "Update failed - %s - %s", g_szFailReason, worker.lastError);
  } else {
    LogFormat(kFileFlags, "Update failed - %s - at step \"%s\": %s", g_szFailReason, worker.lastStep, worker.lastError);
  }
  if (message == WM_UPDATE_FAILED && g_bKeyMayBeInBootloader.load()) {
    // The file serves the dialog and the console alike.
    LogFormat(kFileFlags, "%s%s", KEY_MAY_BE_IN_BOOTLOADER_TEXT, ": an update started again repairs it.");
  }
}

void TellOutcome(UINT message) {
  LogOutcome(message);
  SendToMainDialog(message);
}

// F4 and F5 share their shape: the line names the port, the reason is fixed.
void FailWithPortLine(const char *format, const char *reason, int kind) {
  LogRunLineFormat(format, g_nKeyComPort.load());
  SetFailReason(reason, kind);
  g_bKeyMayBeInBootloader.store(g_updateWorker.writeBegan);
  TellOutcome(WM_UPDATE_FAILED);
  ForgetAndCloseConnection(&g_updateWorker);
  ResetUpdate();
}

// The key answered after its restart but does not run the image: the reason says what it runs.
void FailNotUpdated() {
  UpdateWorker &worker = g_updateWorker;
  char reason[128];
  if (KeyCheckUpdated(KeyGetAppType(worker.connection), KeyGetAppVersion(worker.connection),
                      static_cast<uint32_t>(worker.imageAppType), static_cast<uint32_t>(worker.imageVersion), reason,
                      sizeof reason) == 0) {
    // The versions changed since the engine's verdict (a reply that came late): its verdict stands.
    std::snprintf(reason, sizeof reason, "%s", N_("Key does not run the new firmware after the update"));
  }
  // The list has the engine's line with the reason just before this one.
  LogFormat(kListTimeFlags, N_("Key on COM #%d was not updated"), g_nKeyComPort.load());
  LogFormat(kFileFlags, "Key on COM #%d was not updated: %s", g_nKeyComPort.load(), reason);
  SetFailReason(reason, UPDATE_FAIL_NOT_UPDATED);
  // A key back at its old version runs its application: only one still in its bootloader needs it.
  g_bKeyMayBeInBootloader.store(KeyGetAppType(worker.connection) == KEY_APP_TYPE_BOOTLOADER);
  TellOutcome(WM_UPDATE_FAILED);
  ForgetAndCloseConnection(&g_updateWorker);
  ResetUpdate();
}

void ReportAlreadyLoaded() {
  UpdateWorker &worker = g_updateWorker;
  EndUpdatePhases();
  int major = 0, minor = 0, eng = 0;
  SplitVersion(static_cast<uint32_t>(worker.imageVersion), &major, &minor, &eng);
  const char *typeName = AppTypeName(worker.imageAppType);
  std::memset(g_szFailReason, 0, sizeof(g_szFailReason));
  // The reason names the version without its engineering mark, as the window has always said it.
  std::snprintf(g_szFailReason, sizeof(g_szFailReason), N_("%s version %d.%d already loaded"), typeName, major, minor);
  char version[32];
  FormatVersionNumber(static_cast<uint32_t>(worker.imageVersion), version, sizeof version);
  LogRunLineFormat("Radio already has version %s of %s", version, typeName);
  TellOutcome(WM_KEY_ALREADY_UPDATED);
  ResetUpdate();
  ForgetAndCloseConnection(&g_updateWorker);
}

// A stop asked for before the key was sent to its bootloader: the key is left as it was.
void StopBeforeWrite() {
  LogRunLine(UPDATE_STOPPED_BEFORE_WRITE_TEXT);
  SetFailReason(UPDATE_STOPPED_BEFORE_WRITE_TEXT, UPDATE_FAIL_STOPPED);
  TellOutcome(WM_UPDATE_FAILED);
  ForgetAndCloseConnection(&g_updateWorker);
  ResetUpdate();
}

void FinishSuccessfulUpdate() {
  LogRunLine("Firmware update completed");
  PublishKeyVersions();
  EndUpdatePhases();
  int appTypeAfter = KeyGetAppType(g_updateWorker.connection);
  if ((g_nAppTypeBeforeUpdate == KEY_APP_TYPE_LEGACY_TDM || g_nAppTypeBeforeUpdate == KEY_APP_TYPE_RUV) &&
      appTypeAfter == KEY_APP_TYPE_MONITOR) {
    // The write is over: a box that waits for a click must not keep a closed laptop awake.
    ReleaseSleepHold();
    LogText(LOG_TO_LIST, "");
    LogText(LOG_TO_LIST, N_("Power cycle is necessary after update to sniffer firmware."));
    LogFormat(kFileFlags, "%s", N_("Power cycle is necessary after update to sniffer firmware."));
    g_nAppTypeBeforeUpdate = appTypeAfter;
    ShowUserNotice(nullptr, N_("Key was updated to sniffer firmware.\nPlease power cycle the radio"),
                   N_("Power cycle necessary"), MB_SYSTEMMODAL);
  }
  TellOutcome(WM_UPDATE_DONE);
  ForgetAndCloseConnection(&g_updateWorker);
  ResetUpdate();
}

}  // namespace

int LoadFirmwareImage() {
  UpdateWorker &worker = g_updateWorker;
  worker.firmwareLength = 0;
  uint8_t *buffer =
      UpdateWorkerTakeAllocationFailure() ? nullptr : static_cast<uint8_t *>(malloc(FIRMWARE_BUFFER_SIZE));
  worker.firmwareBuffer = buffer;
  if (buffer == nullptr) return 0;
  uint32_t length = FirmwareImageLength();
  if (length > FIRMWARE_BUFFER_SIZE) length = FIRMWARE_BUFFER_SIZE;  // never past the buffer
  std::memset(buffer, 0xFF, FIRMWARE_BUFFER_SIZE);
  std::memcpy(buffer, FirmwareImageData(), length);
  worker.firmwareLength = static_cast<int>(length);
  uint32_t appType = 0, version = 0;
  GetImageTypeAndVersion(FirmwareImageData(), &appType, &version);
  worker.imageAppType = static_cast<int>(appType);
  worker.imageVersion = static_cast<int>(version);
  return worker.firmwareLength;
}

void ResetUpdate() {
  UpdateWorker &worker = g_updateWorker;
  worker.state.store(WORKER_POLLING);
  RunStopEndRun();
  uint8_t *buffer = worker.firmwareBuffer.exchange(nullptr);
  if (buffer != nullptr) free(buffer);
}

namespace {

void RunUpdateSteps() {
  UpdateWorker &worker = g_updateWorker;
  worker.lastStep[0] = '\0';
  worker.lastError[0] = '\0';
  worker.writeBegan = false;
  g_bKeyMayBeInBootloader.store(false);
  if (RunStopRequested()) {
    StopBeforeWrite();
    return;
  }
  if (LoadFirmwareImage() == 0) {  // F1
    LogRunLine("Unable to open firmware image file");
    SetFailReason("Unable to open firmware image file", UPDATE_FAIL_NO_IMAGE, "No memory for the firmware image");
    TellOutcome(WM_UPDATE_FAILED);
    ResetUpdate();
    return;
  }
  worker.connection = KeyOpen(g_nKeyComPort.load(), ReportProgress, 0);
  if (worker.connection == nullptr) {  // F2
    LogText(kListTimeFlags, N_("Unable to open interface to update key"));
    LogFormat(kFileFlags, "Couldn't open COM %d to update key", g_nKeyComPort.load());
    SetFailReason("Couldn't communicate with key.", UPDATE_FAIL_CANNOT_OPEN);
    TellOutcome(WM_UPDATE_FAILED);
    ResetUpdate();
    return;
  }
  LogText(LOG_TO_LIST, "");
  if (KeyQueryVersion(worker.connection) != 0) {  // F3
    // Nothing was written: a box that waits for a click must not keep a closed laptop awake.
    ReleaseSleepHold();
    LogRunLine("Unable to query key for existing firmware version.");
    ShowUserNotice(nullptr, N_("Cannot talk to key for update.\nPlease click OK, then re-insert key and try again"),
                   N_("Cannot talk to key"), MB_SYSTEMMODAL);
    SetFailReason(N_("Unable to query key F/W version"), UPDATE_FAIL_NO_ANSWER,
                  "The key did not answer the version query");
    TellOutcome(WM_UPDATE_FAILED);
    ResetUpdate();
    ForgetAndCloseConnection(&g_updateWorker);
    return;
  }
  if (RunStopRequested()) {
    StopBeforeWrite();
    return;
  }
  if (KeyGetAppVersion(worker.connection) == worker.imageVersion &&
      KeyGetAppType(worker.connection) == worker.imageAppType) {
    ReportAlreadyLoaded();
    return;
  }
  PublishKeyVersions();
  LogText(kListTimeFlags,
          N_("Starting update. This process may take up to a minute - Do NOT remove key until complete."));
  LogText(kFileFlags, "Starting update");
  BeginUpdatePhases();
  uint32_t options = KeyIsBootloaderMajorZero(worker.connection) != 0 ? (KEY_OPT_REOPEN | KEY_OPT_POLL_REENUM) : 0;
  if (KeyPrepareForUpdate(worker.connection, options) != 0) {  // F4
    FailWithPortLine(N_("Couldn't launch update engine for key on COM #%d ..."), N_("Couldn't launch update engine..."),
                     UPDATE_FAIL_LAUNCH);
    return;
  }
  KeyQueryVersion(worker.connection);
  if (!RunStopCommitToWrite()) {
    StopBeforeWrite();
    return;
  }
  g_nAppTypeBeforeUpdate = KeyGetAppType(worker.connection);
  LogText(kListTimeFlags, N_("Launching update engine"));
  int result = KeyUpdateFirmware(worker.connection, worker.firmwareBuffer.load(), worker.firmwareLength);
  if (result == KEY_ERR_NOT_UPDATED) {
    FailNotUpdated();
    return;
  }
  if (result != 0) {  // F5
    FailWithPortLine(N_("Couldn't start update for key on COM #%d ..."), N_("Couldn't start update engine..."),
                     UPDATE_FAIL_ENGINE);
    return;
  }
  FinishSuccessfulUpdate();
}

}  // namespace

void RunUpdate() {
  HoldOffSleep();
  RunUpdateSteps();
  ReleaseSleepHold();
}
