/*
 * Keeps the worker's published key values consistent. Every write, and TakeKeyView's whole read,
 * hold one process-wide mutex, so a reader copies count, port, failure, versions and texts from
 * the same moment. CompareKeyView compares such a snapshot with what a front end last acted on and
 * decides whether it must show a new situation.
 */
#include "app/key_view.h"

#include <cstdio>
#include <mutex>

#include "app/published_values.h"

namespace {

std::mutex &ViewLock() {
  // The mutex is allocated and never deleted, so it is never destroyed while the process exits.
  static auto *lock = new std::mutex();
  return *lock;
}

void CopyText(char *target, const char *source) {
  // A null source copies as an empty text; longer text is cut to KEY_VIEW_TEXT_SIZE - 1
  // characters.
  std::snprintf(target, KEY_VIEW_TEXT_SIZE, "%s", source != nullptr ? source : "");
}

}  // namespace

int TakeKeyView(KeyView *view) {
  if (view == nullptr) return -1;
  std::lock_guard<std::mutex> guard(ViewLock());
  view->count = g_nKeyCount.load();
  view->comPort = g_nKeyComPort.load();
  view->probeFailure = g_nKeyProbeFailure.load();
  view->probeFailSerial = g_nProbeFailSerial.load();
  view->appVersion = g_nKeyAppVersion.load();
  view->appType = g_nKeyAppType.load();
  CopyText(view->bootloaderText, g_szBootloaderText);
  CopyText(view->firmwareText, g_szKeyFirmwareText);
  CopyText(view->probeFailText, g_szProbeFailText);
  return 0;
}

void PublishKeyVersionsOf(int appVersion, int appType, const char *bootloaderText, const char *firmwareText) {
  std::lock_guard<std::mutex> guard(ViewLock());
  CopyText(g_szBootloaderText, bootloaderText);
  CopyText(g_szKeyFirmwareText, firmwareText);
  g_nKeyAppType.store(appType);
  g_nKeyAppVersion.store(appVersion);
}

void PublishKeyPresence(int count, int comPort, int probeFailure, const char *probeFailText) {
  std::lock_guard<std::mutex> guard(ViewLock());
  if (probeFailText != nullptr) {
    CopyText(g_szProbeFailText, probeFailText);
    // The serial rises for every text passed in, even one equal to the last, and CompareKeyView
    // treats each rise as a change.
    g_nProbeFailSerial.fetch_add(1);
  }
  g_nKeyComPort.store(comPort);
  g_nKeyProbeFailure.store(probeFailure);
  g_nKeyCount.store(count);
}

void PublishKeyCount(int count) {
  std::lock_guard<std::mutex> guard(ViewLock());
  // For a count of one, the failure published earlier is kept.
  if (count != 1) g_nKeyProbeFailure.store(0);
  g_nKeyCount.store(count);
}

void ResetKeyView() {
  std::lock_guard<std::mutex> guard(ViewLock());
  // Only the port is set to -2; the count is left as it is.
  g_nKeyComPort.store(-2);
}

int CompareKeyView(const KeyView *view, KeyViewShown *shown) {
  if (view == nullptr || shown == nullptr) return KEY_VIEW_UNCHANGED;
  // One key with no known port has not been probed yet. Setting count to -1 makes the next
  // comparison after the probe return CHANGED.
  if (view->count == 1 && view->comPort <= 0) {
    shown->count = -1;
    return KEY_VIEW_NOT_PROBED;
  }
  // A key that could not be probed, and the same key once it answers, are two situations.
  bool probeChanged =
      view->count == 1 && (view->probeFailure != shown->probeFailure ||
                           (view->probeFailure != 0 && view->probeFailSerial != shown->probeFailSerial));
  // Shown count 1 with failure 0, then a view with count 1 and failure 3, is a change. The same
  // failure with a raised serial is a change again.
  if (view->count == shown->count && !probeChanged) return KEY_VIEW_UNCHANGED;
  shown->count = view->count;
  // The failure is kept only for one key, as the situation uses it only then.
  shown->probeFailure = view->count == 1 ? view->probeFailure : 0;
  shown->probeFailSerial = view->probeFailSerial;
  return KEY_VIEW_CHANGED;
}
