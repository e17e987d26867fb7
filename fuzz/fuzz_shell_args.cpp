// Command-line texts: splitting never fails on any text, and an argument quoted by our own rules
// comes back from the split unchanged, alone or among others.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_fields.h"
#include "win32/seams_shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));
  for (const std::string &argument : Win32SplitCommandLine(text.c_str())) {
    // The split keeps every byte it does not consume as a separator, quote or escape.
    if (argument.size() > text.size()) abort();
  }
  std::vector<std::string> arguments = FuzzFields(data, size, 4);
  std::string line;
  for (const std::string &argument : arguments) line += (line.empty() ? "" : " ") + Win32QuoteArgument(argument);
  if (Win32SplitCommandLine(line.c_str()) != arguments) abort();
  return 0;
}
