// Folder texts of paths: the program's own folder, and the folder part of a file path.
#pragma once

// Needs a buffer of at least 260 bytes (-1 and nothing written otherwise). The folder of the
// program file without a trailing separator; returns its length, -1 when the path holds no
// separator (the whole path stays), 0 when the program's path is unknown or longer than MAX_PATH
// - 1 (buffer untouched, GetLastError set: a cut path would name an ancestor's folder).
int GetModuleFolder(char *buffer, int size);
// The path cut after its last separator (the separator stays), or "." when it has none.
// 0, or -1 when an argument is null or size is below 3 (nothing written).
int GetFolderOfPath(const char *path, char *buffer, int size);
