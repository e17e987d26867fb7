// Driver package INF texts: any text parses without harm, and every device found carries a
// hardware id that the text really holds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "win32/inf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<win32impl::InfDevice> devices = {{"stale", "stale"}};
  int result = win32impl::InfParseDevices(text, &devices);
  if (result != 0 && result != -1) abort();
  if (result == -1 && !devices.empty()) abort();
  for (const win32impl::InfDevice &device : devices) {
    if (device.hardwareId.empty() || text.find(device.hardwareId) == std::string::npos) abort();
  }
  if (win32impl::InfParseDevices(text, nullptr) != -1) abort();
  return 0;
}
