/*
 * Writes one formatted engine message to both the list and the log file through LogText.
 */
#include "key/key_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "logging/logger.h"

void KeyLog(const char *format, ...) {
  const size_t kSize = 2000;
  char *text = static_cast<char *>(calloc(kSize, 1));
  if (!text) return;
  va_list args;
  va_start(args, format);
  // Leaves the buffer's last byte as the NUL from calloc.
  vsnprintf(text, kSize - 1, format, args);
  va_end(args);
  LogText(LOG_TO_LIST | LOG_TIME_MS, text);
  LogText(LOG_TO_FILE | LOG_DATE | LOG_TIME, text);
  free(text);
}
