/*
 * Forwards to the Win32 layer's argument list, which it returns unchanged.
 */
#include "platform/command_line_args.h"

#include "win32/extensions.h"

std::vector<std::string> GetCommandLineArgumentList() { return Win32CommandLineArguments(); }
