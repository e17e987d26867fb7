// The two maintenance switches of the command line: install the key's driver package, or start
// the product's uninstallation. Either ends the program before any window is shown. A switch is
// a whole argument after the program's path, matched case-sensitively.
#pragma once

// False when `switchText` is not among the arguments; otherwise copies the driver package into
// the driver store (a failure is shown in a message box) and returns true.
bool InstallDriverIfRequested(const char *switchText, const char *infFolder, bool fromModuleFolder,
                              const char *infFileName);
// True when "/u" is among the arguments and the installer engine was asked to remove the product
// whose code follows the switch ("/u=CODE", or "/u CODE" with CODE the next argument); false
// otherwise. Start-up asks this first, so with both switches only the uninstallation runs.
bool UninstallIfRequested();
