// The console with several keys: --list, --all and --station. One child console per key does the
// work (the update engine serves one key per process); this parent finds the keys, starts and
// stops the children, passes on what they say with each key's name, and sums up.
#pragma once
#include "app/console/console_options.h"

// Runs the mode the options name and returns the exit code.
int RunKeyFleet(const ConsoleOptions &options, const char *program);
