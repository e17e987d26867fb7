#include "app/user_paths.h"

#include <cstdio>
#include <cstring>

#include "app/product_texts.h"
#include "win32/kernel.h"
#include "win32/shell.h"

#define COMPANY_FOLDER_NAME "Quillon Labs"
#define LOG_FILE_NAME PRODUCT_NAME ".log"

char g_szLogFilePath[LOG_FILE_PATH_SIZE];

namespace {

bool MakeFolder(const char *path) { return CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS; }

}  // namespace

int BuildUserPaths() {
  memset(g_szLogFilePath, 0, sizeof g_szLogFilePath);
  char appData[MAX_PATH] = {};
  char companyFolder[MAX_PATH] = {};
  char productFolder[MAX_PATH] = {};
  int result = -1;
  // A new account may have no data folder yet: it is made, as the host's folder rules say. One
  // that cannot be made still names where the log was meant to be.
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData)) ||
      SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData))) {
    int companyLength =
        snprintf(companyFolder, sizeof companyFolder, "%s" PATH_SEPARATOR_STR COMPANY_FOLDER_NAME, appData);
    int productLength = snprintf(productFolder, sizeof productFolder,
                                 "%s" PATH_SEPARATOR_STR COMPANY_FOLDER_NAME PATH_SEPARATOR_STR PRODUCT_NAME, appData);
    if (companyLength >= static_cast<int>(sizeof companyFolder) ||
        productLength >= static_cast<int>(sizeof productFolder)) {
      // A cut folder name would put the log somewhere else entirely.
      productFolder[0] = '\0';
    } else if (MakeFolder(companyFolder) && MakeFolder(productFolder)) {
      result = 0;
    }
  }
  snprintf(g_szLogFilePath, sizeof g_szLogFilePath, "%s" PATH_SEPARATOR_STR LOG_FILE_NAME, productFolder);
  return result;
}
