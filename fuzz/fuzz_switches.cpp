// The program's command line, whatever it holds: the path is never read as a switch, "/u" and
// "/InstallDriver" are acted on exactly when one is a whole argument, and nothing is started
// (the system folder and the package are empty, so both actions fail quietly; "/u" with anything
// but a product code starts nothing at all).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line_args.h"
#include "platform/maintenance_switches.h"
#include "win32/hooks.h"
#include "win32/seams_shell.h"

namespace {

int NoMessageBox(HWND, const char *, const char *, UINT) { return IDOK; }

void Prepare() {
  char folder[] = "/tmp/vurova2-fuzz-switches-XXXXXX";
  if (mkdtemp(folder) == nullptr) abort();
  std::string root = folder;
  setenv("VUROVA2_SYSTEM_DIR", (root + "/system32").c_str(), 1);
  setenv("VUROVA2_DRIVER_STORE", (root + "/store").c_str(), 1);
  Win32SetModuleFileNameOverride((root + "/program/app").c_str());
  Win32SetMessageBoxHandler(NoMessageBox);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool prepared = (Prepare(), true);
  (void)prepared;
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));
  Win32SetCommandLineOverride(text.c_str());

  const char *arguments = Win32ArgumentsAfterProgramName(text.c_str());
  // The arguments are the tail of the command line.
  if (text.size() < strlen(arguments) ||
      text.compare(text.size() - strlen(arguments), std::string::npos, arguments) != 0)
    abort();
  std::vector<std::string> list = GetCommandLineArgumentList();
  if (list != Win32SplitCommandLine(arguments)) abort();

  bool uninstall =
      std::any_of(list.begin(), list.end(), [](const std::string &a) { return a == "/u" || a.rfind("/u=", 0) == 0; });
  if (UninstallIfRequested() != uninstall) abort();
  bool install = std::find(list.begin(), list.end(), "/InstallDriver") != list.end();
  if (InstallDriverIfRequested("/InstallDriver", "INF/VURova2", true, "DUDido2Divuv.inf") != install) abort();
  return 0;
}
