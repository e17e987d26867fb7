// vurova2-keysim's command line: the keys it plugs in and the faults they play.
#pragma once
#include <cstdio>
#include <string>

#include "keysim/key_set.h"

namespace keysim {

struct ToolOptions {
  KeySetSpec keys;  // restartMs already resolved to the kind's default when not given
  bool help = false;
};

const int kMaxToolKeys = 32;

// Reads the arguments (getopt_long: argv may be permuted). Returns 0, or -1 on a usage error,
// with its reason in *error when the reason is ours (getopt_long reports unknown options itself).
int ParseToolOptions(int argc, char **argv, ToolOptions *options, std::string *error);
void PrintToolUsage(FILE *out, const char *program);

}  // namespace keysim
