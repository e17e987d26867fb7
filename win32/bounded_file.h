// Internal to win32/: reading a file whose content and kind the program does not control (a driver
// package, the distribution's description, a process's name), also as root.
#pragma once
#include <cstddef>
#include <string>

namespace win32impl {

// The whole content of the file at `path` (relative to `folderFd`; AT_FDCWD: the working folder)
// when it is a regular file of at most `limit` bytes. Opened with O_NONBLOCK, so a FIFO or a
// device at the name never blocks us, and read only once fstat says it is a regular file. False
// with errno set: the open's reason, EACCES for anything but a regular file, EFBIG past the limit.
bool ReadBoundedFile(int folderFd, const std::string &path, size_t limit, std::string *content);

}  // namespace win32impl
