// Values the update worker publishes for the main dialog. The polling thread writes texts and
// versions before the count (release), so a reader that sees a new count (acquire) finds the
// values of that key.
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
// Nothing is sent to the dialog while this is null.
extern std::atomic<HWND> g_hMainDlg;
extern int g_nAppTypeBeforeUpdate;
