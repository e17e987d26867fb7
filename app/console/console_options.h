// The console's command line: what to do, and with which key.
#pragma once
#include <string>

#define DEFAULT_WAIT_SECONDS 120
#define MAX_WAIT_SECONDS (24 * 3600)

enum ConsoleMode {
  CONSOLE_ONE_KEY = 0,  // the one key attached, or the one chosen by --serial or --port
  CONSOLE_LIST,         // --list: every attached key, and what would be done with it
  CONSOLE_ALL,          // --all: every attached key, updated side by side
  CONSOLE_STATION,      // --station: each key as it is plugged in, until stopped
};

struct ConsoleOptions {
  int mode = CONSOLE_ONE_KEY;
  bool json = false;
  bool updateWanted = true;
  int waitSeconds = DEFAULT_WAIT_SECONDS;
  std::string serial;    // --serial, "" when not given
  int port = 0;          // --port COMn, 0 when not given
  bool help = false;     // --help: print the usage and end
  std::string language;  // --language, "" when not given
};

// Fills options from the arguments. 0; -1 with what was wrong in problem (one line); -2 when
// an argument is null.
int ParseConsoleOptions(int argc, const char *const *argv, ConsoleOptions *options, std::string *problem);
// The usage text: the options as declared, then the exit codes.
std::string ConsoleUsage(const char *program);
// Whether --json is among the arguments, for a refusal that must still be one JSON object.
bool ConsoleArgumentsAskForJson(int argc, const char *const *argv);
