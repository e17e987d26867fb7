// The maintenance switches as the window program's start-up runs them ("/u", then
// "/InstallDriver"), without the window: the Wine tests drive the switches through it while no
// window program is built for Windows.
#include "platform/maintenance_switches.h"
#include "win32/extensions.h"
#include "win32/kernel.h"

int main() {
  Win32RestrictDllSearch();
  int exitCode = 2;
  if (UsageIfRequested()) return 0;
  if (UninstallIfRequested(&exitCode)) return exitCode;
  if (InstallDriverIfRequested("/InstallDriver", "INF" PATH_SEPARATOR_STR "VURova2", true, "DUDido2Divuv.inf",
                               &exitCode)) {
    return exitCode;
  }
  return exitCode;
}
