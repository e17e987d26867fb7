// A device's friendly name and instance id, whatever their bytes: an entry is added only with the
// COM number that follows the name's first "COM", both texts are cut to their fields and stay
// terminated, and the key is recognised only by its own vendor and product ids.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "discovery/port_entry_parse.h"
#include "fuzz/fuzz_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> fields = FuzzFields(data, size, 2);
  static PortList list;
  // Mostly an empty list; sometimes a full one, which must refuse every device.
  bool full = size > 0 && data[size - 1] == 0xFF;
  memset(&list, 0, sizeof list);
  for (PortEntry &entry : list.entries) entry.inUse = full;
  int result = PortListAddDevice(&list, fields[0].c_str(), fields[1].c_str());

  const char *com = strstr(fields[0].c_str(), "COM");
  long number = 0;
  if (com != nullptr) {
    char *end = nullptr;
    number = strtol(com + 3, &end, 10);
    if (end == com + 3 || number > INT_MAX || number < INT_MIN) number = 0;
  }
  bool expectAdded = !full && number > 0;
  if ((result == 0) != expectAdded) abort();
  if (result != 0) {
    if (!full && list.entries[0].inUse) abort();
    return 0;
  }
  const PortEntry &entry = list.entries[0];
  if (!entry.inUse || entry.portNumber != number) abort();
  if (memchr(entry.friendlyName, '\0', sizeof entry.friendlyName) == nullptr) abort();
  if (memchr(entry.deviceInstanceId, '\0', sizeof entry.deviceInstanceId) == nullptr) abort();
  if (fields[0].compare(0, sizeof entry.friendlyName - 1, entry.friendlyName) != 0) abort();
  if (fields[1].compare(0, sizeof entry.deviceInstanceId - 1, entry.deviceInstanceId) != 0) abort();
  if (entry.isKey != (entry.vendorId == KEY_USB_VID && entry.productId == KEY_USB_PID)) abort();
  if (entry.isKey && (fields[1].find("VID_") == std::string::npos || fields[1].find("PID_") == std::string::npos))
    abort();
  if (list.entries[1].inUse) abort();
  return 0;
}
