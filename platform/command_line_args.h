// The part of the process's command line after the program's own path.
#pragma once
#include <string>
#include <vector>

// The program's path never counts as a switch: on a POSIX host it often holds "/u" ("/usr/...").
const char *GetCommandLineArguments();
// The same text split into arguments by the Windows rules (quotes, backslashes before quotes).
std::vector<std::string> GetCommandLineArgumentList();
