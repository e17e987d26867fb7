// Internal to win32/: the environment variables that point the stand-in at a fake system (a
// device tree, a system folder, helper programs) for tests and the demo with the simulated key.
#pragma once

namespace win32impl {

enum class TestSeam {
  kSysfsRoot,     // VUROVA2_SYSFS_ROOT: replaces /sys
  kDevRoot,       // VUROVA2_DEV_ROOT: replaces /dev
  kProcRoot,      // VUROVA2_PROC_ROOT: replaces /proc
  kSystemDir,     // VUROVA2_SYSTEM_DIR: the system folder (CSIDL_SYSTEM)
  kDriverStore,   // VUROVA2_DRIVER_STORE: the driver store
  kUdevRulesDir,  // VUROVA2_UDEV_RULES_DIR: where the device rule is written
  kUdevadm,       // VUROVA2_UDEVADM: the program that reloads the rules; empty: none
  kElevated,      // VUROVA2_ELEVATED: "1" or "0", whether the device setup may be changed
  kXdgOpen,       // VUROVA2_XDG_OPEN: the program that opens folders and web addresses
  kOsRelease,     // VUROVA2_OS_RELEASE: the distribution description file
};

// The seam's value as set (possibly empty), or null when it is not set. Every VUROVA2_* variable
// is read here and nowhere else. A build without VUROVA2_TEST_SEAMS (a release) has no seams at
// all: the names are not even in the program, so whoever sets its environment (sudo -E, a
// launcher) cannot point a run as root at programs, devices or folders of their choosing. A test
// build ignores them too in a process the kernel marks as secure (setuid, file capabilities).
const char *TestSeamValue(TestSeam seam);

}  // namespace win32impl
