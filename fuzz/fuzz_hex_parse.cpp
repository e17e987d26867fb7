// Hexadecimal fields of the key's replies: any text gives either its exact value or a refusal.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "key/hex_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));
  uint32_t value = 0xDEADBEEF;
  int result = HexParse(text.c_str(), &value);

  // Reference: digits up to the first byte of 0x80 or more (where the parser stops), the value
  // kept to its low 32 bits.
  uint32_t expected = 0;
  bool allHex = true;
  for (unsigned char c : text) {
    if (c >= 0x80) break;
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    expected <<= 4;
    if (digit < 0) {
      allHex = false;
      break;
    }
    expected += static_cast<uint32_t>(digit);
  }
  if (result != (allHex ? 0 : -1)) abort();
  if (allHex && value != expected) abort();
  if (HexParse(nullptr, &value) != -1 || HexParse(text.c_str(), nullptr) != -1) abort();
  return 0;
}
