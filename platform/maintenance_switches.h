// The two maintenance switches of the command line: install the key's driver package, or start
// the product's uninstallation. Either ends the program before any window is shown. A switch is
// a whole argument after the program's path, matched case-sensitively.
#pragma once

// Each returns whether its switch was given; `exitCode`, when given, receives the status the
// program should end with: 0 when the job was done, 1 when it failed (which is also said), 64
// when the switch's argument is wrong.

// False when `switchText` is not among the arguments; otherwise copies the driver package into
// the driver store (a failure is shown in a message box, a success is said on standard output)
// and returns true. A program whose own folder cannot be known (a path cut at MAX_PATH) fails
// and says so on standard error.
bool InstallDriverIfRequested(const char *switchText, const char *infFolder, bool fromModuleFolder,
                              const char *infFileName, int *exitCode = nullptr);
// True when "/u" is among the arguments, false otherwise. The installer engine is then asked to
// remove the product whose code follows the switch ("/u=CODE", or "/u CODE" with CODE the next
// argument), when CODE is a product code ({8-4-4-4-12 hexadecimal digits}); any other CODE, or
// none, is said in one line on standard error with exit code 64 and nothing is started.
// Start-up asks this first, so with both switches only the uninstallation runs. An engine that
// cannot be started (there is none on a system whose packages are not installed by it) is said on
// standard error.
bool UninstallIfRequested(int *exitCode = nullptr);
// True when the only argument is "--help", "-h" or "/?": the usage and the switches are printed
// on standard output.
bool UsageIfRequested();
