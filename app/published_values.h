// Values the update worker publishes for the main dialog and the console. Those of the key's view
// (count, port, versions and their texts, probe failure) are written and read whole only
// through app/key_view.h; the run's outcome values below are written before its outcome message.
#pragma once
#include <atomic>

#include "win32/types.h"

extern std::atomic<int> g_nKeyComPort;
extern std::atomic<int> g_nKeyCount;
extern std::atomic<int> g_nKeyAppVersion;
extern std::atomic<int> g_nKeyAppType;
extern char g_szBootloaderText[1000];
extern char g_szKeyFirmwareText[1000];
extern char g_szFailReason[1000];
// With the reason, for the line under the status: the run's last step and what went wrong there
// ("Writing the firmware: Key didn't accept flash write command").
extern char g_szFailDetail[1000];
// Why the one key counted could not be probed (a ProbeFailure, app/probe_failure.h), 0 when it
// answered, and the status text that says so. Written before the count, like the versions.
extern std::atomic<int> g_nKeyProbeFailure;
extern char g_szProbeFailText[1000];
// Counts the changes of that text, so a reader knows when to read it again.
extern std::atomic<int> g_nProbeFailSerial;
// Nothing is sent to the dialog while this is null.
extern std::atomic<HWND> g_hMainDlg;
extern int g_nAppTypeBeforeUpdate;
// Set with a failed run's outcome when the key had begun to take the image and may now sit in
// its bootloader: the user is told to leave it plugged in. Written before the outcome message.
extern std::atomic<bool> g_bKeyMayBeInBootloader;
