// The process-wide logger: lines with time stamps to the main window's list and the log file.
#pragma once
#include "win32/types.h"
#include "win32/window.h"

#define LOG_DATE 0x01u
#define LOG_TIME 0x02u
#define LOG_TIME_MS 0x04u
#define LOG_TO_FILE 0x08u
#define LOG_TO_LIST 0x10u

#define WM_LOG_LINE (WM_USER + 100)
#define WM_LOG_FILE_PATH (WM_USER + 101)
// Posted once to the list window when the log file cannot be written: wParam is the error.
#define WM_LOG_FILE_FAILED (WM_USER + 102)

// Callable from any thread; before StartLogger has finished nothing is delivered.
void LogText(unsigned flags, const char *text);
void LogFormat(unsigned flags, const char *format, ...) __attribute__((format(printf, 2, 3)));
// How many characters of a list line are its time stamp ("MM/DD/YYYY ", then "HH:MM:SS " or
// "HH:MM:SS:mmm "), so that a front end may show the text after it in the user's language.
size_t LogLineStampLength(const char *line);
#define LOG_KEY_TAG_SIZE 127
// Names the key on every file line from now on: "[keyName] " after the time stamp, so the lines
// of runs that share the log file at the same time can be told apart. Call once, before anything
// logs. 0; -1 when keyName is null, empty or longer than LOG_KEY_TAG_SIZE; -2 when already set.
int SetLogKeyTag(const char *keyName);
// 0, or -2 when logFilePath is null or empty (the logger then stays disabled).
int StartLogger(const char *logFilePath, HWND listWindow);
// Writes the lines already logged to the file, then ends the logger's threads; later file lines
// are dropped. Safe when the logger never started and when called again (the static worker's
// destructor calls it too). Stop whatever still logs, the update worker above all, first.
void StopLogger();
