#include "platform/command_line_args.h"

#include "win32/extensions.h"
#include "win32/shell.h"

const char *GetCommandLineArguments() {
  const char *p = GetCommandLineA();
  if (p == nullptr) return "";
  // The program's path is either quoted whole or ends at the first blank, as Windows reads it.
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  return p;
}

std::vector<std::string> GetCommandLineArgumentList() { return Win32SplitCommandLine(GetCommandLineArguments()); }
