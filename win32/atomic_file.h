// Internal to win32/: files that readers see whole or not at all.
#pragma once
#include <string>

namespace win32impl {

// Creates the folder and every missing folder above it (mode 0755). false with errno set.
bool MakeFolders(const std::string &path);
// Writes `content` to a new file beside `path` and renames it over `path`, so a reader (the
// setup services, udev) never sees half a file. false with errno set; nothing is left behind.
bool WriteFileAtomically(const std::string &path, const std::string &content);

}  // namespace win32impl
