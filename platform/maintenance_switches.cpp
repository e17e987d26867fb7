#include "platform/maintenance_switches.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line_args.h"
#include "platform/path_utils.h"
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

}  // namespace

bool InstallDriverIfRequested(const char *switchText, const char *infFolder, bool fromModuleFolder,
                              const char *infFileName) {
  if (switchText == nullptr || switchText[0] == '\0') return false;
  std::vector<std::string> arguments = GetCommandLineArgumentList();
  if (std::find(arguments.begin(), arguments.end(), switchText) == arguments.end()) return false;
  char infPath[INF_PATH_SIZE] = {};
  if (fromModuleFolder) {
    GetModuleFolder(infPath, sizeof infPath);
    AppendSeparatorUnlessPresent(infPath, sizeof infPath);
  }
  Append(infPath, sizeof infPath, infFolder != nullptr ? infFolder : "");
  AppendSeparatorUnlessPresent(infPath, sizeof infPath);
  Append(infPath, sizeof infPath, infFileName != nullptr ? infFileName : "");

  char destination[INF_PATH_SIZE] = {};
  DWORD requiredSize = 0;
  char *component = nullptr;
  if (!SetupCopyOEMInfA(infPath, nullptr, SPOST_NONE, SP_COPY_NOOVERWRITE, destination, sizeof destination - 1,
                        &requiredSize, &component)) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS) {
      SetupCopyOEMInfA(infPath, nullptr, SPOST_NONE, SP_COPY_REPLACEONLY, destination, sizeof destination - 1,
                       &requiredSize, &component);
    } else {
      char text[1000] = {};
      snprintf(text, sizeof text, "SetupCopyOEMInf() call failed - code %d", static_cast<int>(error));
      MessageBoxA(nullptr, text, "Setup of Driver Failed", MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_TOPMOST);
    }
  }
  return true;
}

bool UninstallIfRequested() {
  std::string productCode;
  if (!FindUninstallSwitch(GetCommandLineArgumentList(), &productCode)) return false;

  char systemFolder[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, systemFolder, CSIDL_SYSTEM, FALSE);
  if (systemFolder[0] == '\0') return false;
  char engine[MAX_PATH + sizeof PATH_SEPARATOR_STR INSTALLER_ENGINE_NAME] = {};
  snprintf(engine, sizeof engine, "%s" PATH_SEPARATOR_STR INSTALLER_ENGINE_NAME, systemFolder);
  // Cut at the buffer; the installer engine receives it as arguments, never as a command.
  char parameters[INSTALLER_PARAMETERS_SIZE] = {};
  snprintf(parameters, sizeof parameters, "/x %s", productCode.c_str());
  ShellExecuteA(nullptr, nullptr, engine, parameters, nullptr, SW_SHOWNORMAL);
  return true;
}
