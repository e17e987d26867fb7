// The per-user folders that hold the log file, and the log file's path.
#pragma once

#define LOG_FILE_PATH_SIZE 1000

extern char g_szLogFilePath[LOG_FILE_PATH_SIZE];

// Creates the company and product folders under the user's application-data folder and fills
// g_szLogFilePath in every case. 0 when both folders exist, -1 otherwise.
int BuildUserPaths();
