// Port names handed to CreateFileA: "COM<n>" and "\\.\COM<n>" give n (1 to 9999), everything else 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "win32/com_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::unique_ptr<char[]> name(new char[size + 1]);
  memcpy(name.get(), data, size);
  name[size] = '\0';
  int number = win32impl::ParseComName(name.get());
  if (number < 0 || number > win32impl::kMaxComNumber) abort();
  if (number == 0) return 0;
  // The number read back must spell the name: prefix, "COM" in either case, digits without a
  // leading zero, nothing after.
  std::string text = name.get();
  if (text.rfind("\\\\.\\", 0) == 0) text = text.substr(4);
  if (text.size() < 4 || strncasecmp(text.c_str(), "COM", 3) != 0) abort();
  if (text.substr(3) != std::to_string(number)) abort();
  return 0;
}
