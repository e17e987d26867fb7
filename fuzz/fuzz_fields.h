// Splits a fuzz input into NUL-free text fields at each NUL byte, so one input can carry several
// strings and the fuzzer can grow any of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> FuzzFields(const uint8_t *data, size_t size, size_t count) {
  std::vector<std::string> fields(count);
  size_t field = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      if (++field == count) break;
      continue;
    }
    fields[field].push_back(static_cast<char>(data[i]));
  }
  return fields;
}
