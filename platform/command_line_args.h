// The part of the process's command line after the program's own path.
#pragma once

// The program's path never counts as a switch: on a POSIX host it often holds "/u" ("/usr/...").
const char *GetCommandLineArguments();
