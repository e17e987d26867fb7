// The process's arguments after the program's own path.
#pragma once
#include <string>
#include <vector>

// The program's path never counts as a switch: on a POSIX host it often holds "/u" ("/usr/..."),
// and it may hold quotes and blanks. The arguments are those the program was started with, each
// whole.
std::vector<std::string> GetCommandLineArgumentList();
