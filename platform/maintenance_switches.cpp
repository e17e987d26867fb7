#include "platform/maintenance_switches.h"
#include "language/catalogue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line_args.h"
#include "platform/path_utils.h"
#include "platform/user_notice.h"
#include "win32/kernel.h"
#include "win32/setupapi.h"
#include "win32/shell.h"
#include "win32/window.h"

#define INF_PATH_SIZE 1000
#define UNINSTALL_SWITCH "/u"
#define INSTALLER_ENGINE_NAME "msiexec.exe "
#define INSTALLER_PARAMETERS_SIZE 1000

namespace {

// Appends `text` while it fits, always leaving the buffer terminated.
void Append(char *buffer, size_t size, const char *text) {
  size_t length = strlen(buffer);
  if (length + 1 < size) strncat(buffer, text, size - length - 1);
}

void AppendSeparatorUnlessPresent(char *buffer, size_t size) {
  size_t length = strlen(buffer);
  if (length == 0 || buffer[length - 1] != PATH_SEPARATOR) Append(buffer, size, PATH_SEPARATOR_STR);
}

std::string Trim(const std::string &text) {
  size_t first = 0;
  while (first < text.size() && isspace(static_cast<unsigned char>(text[first]))) ++first;
  size_t last = text.size();
  while (last > first && isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// The switch is a whole argument: "/u", "/u=CODE", "/u CODE", "/u = CODE" and "/u =CODE" all
// name CODE. A following argument that is itself a switch is no product code.
bool FindUninstallSwitch(const std::vector<std::string> &arguments, std::string *productCode) {
  auto isSwitch = [](const std::string &argument) {
    return argument == UNINSTALL_SWITCH || argument.rfind(UNINSTALL_SWITCH "=", 0) == 0;
  };
  auto found = std::find_if(arguments.begin(), arguments.end(), isSwitch);
  if (found == arguments.end()) return false;
  auto next = found + 1;
  auto takeNext = [&](std::string *value) {
    if (next != arguments.end() && (*next)[0] != '/') *value = *next++;
  };
  std::string value = found->substr(strlen(UNINSTALL_SWITCH));
  if (value.empty()) takeNext(&value);
  if (!value.empty() && value[0] == '=') {
    value = Trim(value.substr(1));
    if (value.empty()) takeNext(&value);
  }
  *productCode = Trim(value);
  return true;
}

// "{hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh}", hexadecimal digits of either case: what an installer's
// product code is. Nothing else is handed to the installer engine, which would take any other
// text as arguments of its own (another package, a log file, a property).
bool IsProductCode(const std::string &code) {
  static const char kShape[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  if (code.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < code.size(); ++i) {
    bool fits = kShape[i] == 'x' ? isxdigit(static_cast<unsigned char>(code[i])) != 0 : code[i] == kShape[i];
    if (!fits) return false;
  }
  return true;
}

}  // namespace

bool InstallDriverIfRequested(const char *switchText, const char *infFolder, bool fromModuleFolder,
                              const char *infFileName, int *exitCode) {
  if (switchText == nullptr || switchText[0] == '\0') return false;
  std::vector<std::string> arguments = GetCommandLineArgumentList();
  if (std::find(arguments.begin(), arguments.end(), switchText) == arguments.end()) return false;
  char infPath[INF_PATH_SIZE] = {};
  if (fromModuleFolder) {
    // Without its own folder the program would look for the package somewhere else (the root
    // folder, or an ancestor of a path too long to keep): that is a failure, said as such.
    SetLastError(ERROR_SUCCESS);
    if (GetModuleFolder(infPath, sizeof infPath) == 0 && GetLastError() != ERROR_SUCCESS) {
      fprintf(stderr,
              "Cannot find the program's own folder (its path is longer than %d characters or unknown), so "
              "not its driver package either: move the program to a shorter path.\n",
              MAX_PATH - 1);
      if (exitCode != nullptr) *exitCode = 1;
      return true;
    }
    AppendSeparatorUnlessPresent(infPath, sizeof infPath);
  }
  Append(infPath, sizeof infPath, infFolder != nullptr ? infFolder : "");
  AppendSeparatorUnlessPresent(infPath, sizeof infPath);
  Append(infPath, sizeof infPath, infFileName != nullptr ? infFileName : "");

  char destination[INF_PATH_SIZE] = {};
  DWORD requiredSize = 0;
  char *component = nullptr;
  bool copied = SetupCopyOEMInfA(infPath, nullptr, SPOST_NONE, SP_COPY_NOOVERWRITE, destination, sizeof destination - 1,
                                 &requiredSize, &component);
  DWORD error = copied ? 0 : GetLastError();
  const char *done = "installed";
  if (error == ERROR_FILE_EXISTS) {
    // Already in the store: the replacing copy brings it up to date. Its failure is a failure too,
    // or an installer could not tell a stale package from a fresh one.
    copied = SetupCopyOEMInfA(infPath, nullptr, SPOST_NONE, SP_COPY_REPLACEONLY, destination, sizeof destination - 1,
                              &requiredSize, &component);
    error = copied ? 0 : GetLastError();
    done = "replaced";
  }
  if (!copied) {
    char text[1000] = {};
    snprintf(text, sizeof text, N_("SetupCopyOEMInf() call failed - code %d"), static_cast<int>(error));
    ShowUserNotice(nullptr, text, N_("Setup of Driver Failed"),
                   MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_TOPMOST);
  } else {
    printf("The key's driver package %s is %s in the driver store as %s\n", infPath, done, destination);
    fflush(stdout);
  }
  if (exitCode != nullptr) *exitCode = copied ? 0 : 1;
  return true;
}

bool UninstallIfRequested(int *exitCode) {
  std::string productCode;
  if (!FindUninstallSwitch(GetCommandLineArgumentList(), &productCode)) return false;
  if (!IsProductCode(productCode)) {
    fprintf(stderr,
            "/u needs the product code, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} in hexadecimal digits; nothing "
            "was started.\n");
    if (exitCode != nullptr) *exitCode = 64;
    return true;
  }

  char systemFolder[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, systemFolder, CSIDL_SYSTEM, FALSE);
  if (systemFolder[0] == '\0') return false;
  char engine[MAX_PATH + sizeof PATH_SEPARATOR_STR INSTALLER_ENGINE_NAME] = {};
  snprintf(engine, sizeof engine, "%s" PATH_SEPARATOR_STR INSTALLER_ENGINE_NAME, systemFolder);
  // The installer engine receives it as arguments, never as a command.
  char parameters[INSTALLER_PARAMETERS_SIZE] = {};
  snprintf(parameters, sizeof parameters, "/x %s", productCode.c_str());
  HINSTANCE started = ShellExecuteA(nullptr, nullptr, engine, parameters, nullptr, SW_SHOWNORMAL);
  bool failed = reinterpret_cast<INT_PTR>(started) <= 32;
  if (failed) {
    fprintf(stderr,
            "Cannot start the installer engine %s (code %d): the program was not installed by it, so remove it "
            "with the system's package manager.\n",
            engine, static_cast<int>(reinterpret_cast<INT_PTR>(started)));
  }
  if (exitCode != nullptr) *exitCode = failed ? 1 : 0;
  return true;
}

bool UsageIfRequested() {
  std::vector<std::string> arguments = GetCommandLineArgumentList();
  if (arguments.size() != 1 || (arguments[0] != "--help" && arguments[0] != "-h" && arguments[0] != "/?")) {
    return false;
  }
  printf(
      "%s",
      ShownText(N_("usage: vurova2 [--language CODE] [/InstallDriver | /u CODE | --help]\n"
                   "Without a switch: opens the window that finds the one key attached, shows its versions and\n"
                   "updates it with the firmware built into the program (vurova2-console does it without a window).\n"
                   "  /InstallDriver  installs the key's driver package, which gives the key's port to the user\n"
                   "                  (needs administrator rights: sudo vurova2 /InstallDriver)\n"
                   "  /u CODE         uninstalls the product with that code through the installer engine;\n"
                   "                  CODE is {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} in hexadecimal digits\n"
                   "  --language CODE shows the window in that language: en, de, es, fr or ja (default: the\n"
                   "                  user's language)\n"
                   "  --help          shows this text\n"
                   "Switches are whole arguments and case-sensitive; each ends the program without a window.\n"
                   "Exit status: 0 when the window was closed or a switch did its job; 1 when a switch failed or\n"
                   "no display could be opened; 64 when /u is given no product code.\n"))
          .c_str());
  fflush(stdout);
  return true;
}
