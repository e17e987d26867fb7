/*
 * Finds folder texts: the running program's folder from GetModuleFileNameA, and the folder part of
 * any path, by trimming back to its last separator.
 */
#include "platform/path_utils.h"

#include <cstring>

#include "win32/shell.h"

int GetModuleFolder(char *buffer, int size) {
  if (buffer == nullptr || size < MAX_PATH) return -1;
  char path[MAX_PATH] = {};
  // A cut path names another file, whose folder may be an ancestor of ours: as good as none.
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 0;
  memset(buffer, 0, static_cast<size_t>(size));
  memcpy(buffer, path, MAX_PATH);
  buffer[MAX_PATH - 1] = '\0';
  char *separator = strrchr(buffer, PATH_SEPARATOR);
  if (separator == nullptr) return -1;
  *separator = '\0';
  // The length returned is the separator's offset. For example, C:\App\run.exe leaves C:\App and
  // returns 6.
  return static_cast<int>(separator - buffer);
}

int GetFolderOfPath(const char *path, char *buffer, int size) {
  if (path == nullptr || buffer == nullptr || size < 3) return -1;
  memset(buffer, 0, static_cast<size_t>(size));
  strncpy(buffer, path, static_cast<size_t>(size) - 1);
  size_t length = strlen(buffer);
  while (length > 0 && buffer[length - 1] != PATH_SEPARATOR) buffer[--length] = '\0';
  if (length == 0) strcpy(buffer, ".");
  return 0;
}
