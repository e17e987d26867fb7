/*
 * Maps each test seam to its environment variable and reads it with secure_getenv; a build without
 * VUROVA2_TEST_SEAMS reports every seam as unset.
 */
#include "win32/test_seams.h"

#include <cstdlib>

namespace win32impl {

#ifdef VUROVA2_TEST_SEAMS

namespace {

const char *NameOf(TestSeam seam) {
  switch (seam) {
    case TestSeam::kSysfsRoot: return "VUROVA2_SYSFS_ROOT";
    case TestSeam::kDevRoot: return "VUROVA2_DEV_ROOT";
    case TestSeam::kProcRoot: return "VUROVA2_PROC_ROOT";
    case TestSeam::kSystemDir: return "VUROVA2_SYSTEM_DIR";
    case TestSeam::kDriverStore: return "VUROVA2_DRIVER_STORE";
    case TestSeam::kUdevRulesDir: return "VUROVA2_UDEV_RULES_DIR";
    case TestSeam::kUdevadm: return "VUROVA2_UDEVADM";
    case TestSeam::kElevated: return "VUROVA2_ELEVATED";
    case TestSeam::kXdgOpen: return "VUROVA2_XDG_OPEN";
    case TestSeam::kOsRelease: return "VUROVA2_OS_RELEASE";
  }
  // Reached only for a value outside the enumerators, which then reads as unset.
  return nullptr;
}

}  // namespace

// secure_getenv answers null in a setuid or file-capability process (AT_SECURE).
const char *TestSeamValue(TestSeam seam) {
  const char *name = NameOf(seam);
  // The name is never null for a listed seam, so the result is null only when the variable is
  // unset or the process is secure.
  return name != nullptr ? secure_getenv(name) : nullptr;
}

#else

// Every seam reads as unset here, whatever the environment holds.
const char *TestSeamValue(TestSeam) { return nullptr; }

#endif

}  // namespace win32impl
