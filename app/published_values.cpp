// Values the update worker publishes for the main dialog.
#include "app/published_values.h"

std::atomic<int> g_nKeyComPort{0};
std::atomic<int> g_nKeyCount{0};
std::atomic<int> g_nKeyAppVersion{0};
std::atomic<int> g_nKeyAppType{0};
char g_szBootloaderText[1000];
char g_szKeyFirmwareText[1000];
char g_szFailReason[1000];
char g_szFailDetail[1000];
std::atomic<int> g_nKeyProbeFailure{0};
char g_szProbeFailText[1000];
std::atomic<int> g_nProbeFailSerial{0};
// EnterPhase loads it once and posts to the dialog only when it is non-null.
std::atomic<HWND> g_hMainDlg{nullptr};
// Not atomic: the shown code writes and reads it on the worker's thread, where it holds the key's
// type from just before the write.
int g_nAppTypeBeforeUpdate;
std::atomic<bool> g_bKeyMayBeInBootloader{false};
