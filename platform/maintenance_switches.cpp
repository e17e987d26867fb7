#include "platform/maintenance_switches.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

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

}  // namespace

bool InstallDriverIfRequested(const char *switchText, const char *infFolder, bool fromModuleFolder,
                              const char *infFileName) {
  if (switchText == nullptr || switchText[0] == '\0' || strstr(GetCommandLineArguments(), switchText) == nullptr)
    return false;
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
      MessageBoxA(nullptr, text, "Setup of Driver Failed",
                  MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_TOPMOST);
    }
  }
  return true;
}

bool UninstallIfRequested() {
  const char *found = strstr(GetCommandLineArguments(), UNINSTALL_SWITCH);
  if (found == nullptr) return false;
  std::string productCode = Trim(found + strlen(UNINSTALL_SWITCH));
  size_t equals = productCode.find('=');
  if (equals != std::string::npos) productCode = Trim(productCode.substr(equals + 1));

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
