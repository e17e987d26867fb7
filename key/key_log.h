// The update engine's own lines in the list.
#pragma once

// Formats into a 2000-byte buffer and logs it to the list with a millisecond time stamp, and to
// the log file.
void KeyLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
