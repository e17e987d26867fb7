// The contents of a USB id file (idVendor, idProduct): exactly four hexadecimal digits, with
// blanks around and a line end, or nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "win32/sysfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  unsigned value = 0x10000;
  bool ok = win32impl::ParseUsbId(text, &value);
  if (!ok) {
    if (value != 0x10000) abort();
    return 0;
  }
  if (value > 0xFFFF) abort();
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t\r\n");
  if (first == std::string::npos || last - first != 3) abort();
  std::string digits = text.substr(first, 4);
  if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) abort();
  if (std::stoul(digits, nullptr, 16) != value) abort();
  return 0;
}
