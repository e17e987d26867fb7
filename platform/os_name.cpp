/*
 * Turns the version record that GetVersionExA reports into five numbers and a short display name.
 * GetOperatingSystemName first checks every pointer and the size, then fills the record and makes
 * sure the service-pack text ends inside its array. It clears the caller's buffer, lets WriteName
 * choose the name, and only then copies out the numbers. So a failure at any step returns -1
 * without touching the outputs.
 */
#include "platform/os_name.h"

#include <cstdio>
#include <cstring>

#include "win32/shell.h"

namespace {

// The first matching row of the name table; rows that name nothing leave the buffer empty.
void WriteName(const OSVERSIONINFOEXA &version, char *name, size_t size) {
  // The signed copies feed the %d fields of the printed names; the unsigned copies are what the
  // cases below compare.
  int major = static_cast<int>(version.dwMajorVersion);
  int minor = static_cast<int>(version.dwMinorVersion);
  DWORD unsignedMajor = version.dwMajorVersion;
  DWORD unsignedMinor = version.dwMinorVersion;
  const char *servicePack = version.szCSDVersion;
  // The platform id picks the family, and within it the major and minor numbers pick the name. For
  // example, NT 6.1 on a workstation prints "Windows 7 " followed by the service-pack text.
  switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32s: snprintf(name, size, "Windows %d.%d %s", major, minor, servicePack); return;
    // Minor numbers other than 0, 10 and 90 match no line, so the buffer stays as the caller
    // cleared it.
    case VER_PLATFORM_WIN32_WINDOWS:
      if (unsignedMinor == 0) snprintf(name, size, "Windows 95");
      if (unsignedMinor == 10) snprintf(name, size, "Windows 98");
      if (unsignedMinor == 90) snprintf(name, size, "Windows Me");
      return;
    case VER_PLATFORM_WIN32_NT:
      // Only workstation builds 6.0 to 6.3 get these names. A server 6.1, or any 10.0, falls
      // through to the generic "Windows major.minor" line.
      if (unsignedMajor == 6 && unsignedMinor <= 3 && version.wProductType == VER_NT_WORKSTATION) {
        if (unsignedMinor == 3) snprintf(name, size, "Windows 8.1 %s", servicePack);
        if (unsignedMinor == 2) snprintf(name, size, "Windows 8 %s", servicePack);
        if (unsignedMinor == 1) snprintf(name, size, "Windows 7 %s", servicePack);
        if (unsignedMinor == 0) snprintf(name, size, "Windows Vista %s", servicePack);
      } else if (unsignedMajor == 5 && unsignedMinor == 0) {
        snprintf(name, size, "Windows 2000 With %s", servicePack);
      } else if (unsignedMajor == 5 && unsignedMinor == 1) {
        snprintf(name, size, "Windows XP %s", servicePack);
      } else if (unsignedMajor <= 4) {
        // Major 4 and below print the NT form; for example, 4.0 gives "Windows NT 4.0 with " and
        // the service-pack text.
        snprintf(name, size, "Windows NT %d.%d with %s", major, minor, servicePack);
      } else {
        snprintf(name, size, "Windows %d.%d %s", major, minor, servicePack);
      }
      return;
    case VER_PLATFORM_POSIX:
      // Here the service-pack text names the kernel and the distribution.
      snprintf(name, size, "%s", servicePack);
      return;
    // An unknown platform id writes nothing, so the name stays empty.
    default: return;
  }
}

}  // namespace

int GetOperatingSystemName(int *major, int *minor, int *build, int *platform, int *productType, char *nameBuffer,
                           int nameSize) {
  // Any null pointer or non-positive size returns -1 before anything is written.
  if (major == nullptr || minor == nullptr || build == nullptr || platform == nullptr || productType == nullptr ||
      nameBuffer == nullptr || nameSize <= 0)
    return -1;
  OSVERSIONINFOEXA version{};
  // The size must name the extended record so that the call fills the product type as well.
  version.dwOSVersionInfoSize = sizeof version;
  // A refused query would leave a zero record that reads as some Windows; say "unknown" instead.
  if (!GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&version))) return -1;
  // Forces a terminator into the last byte, so the %s fields in WriteName stop inside the array
  // even when the text fills it.
  version.szCSDVersion[sizeof version.szCSDVersion - 1] = '\0';
  // Clearing first is what leaves the name empty when WriteName matches no row.
  memset(nameBuffer, 0, static_cast<size_t>(nameSize));
  WriteName(version, nameBuffer, static_cast<size_t>(nameSize));
  *major = static_cast<int>(version.dwMajorVersion);
  *minor = static_cast<int>(version.dwMinorVersion);
  *build = static_cast<int>(version.dwBuildNumber);
  *platform = static_cast<int>(version.dwPlatformId);
  *productType = static_cast<int>(version.wProductType);
  return 0;
}
