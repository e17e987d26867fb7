// Internal to win32/: the system's own helper programs, found without PATH.
#pragma once
#include <string>
#include <vector>

namespace win32impl {

// The folders a system helper is looked for in, in this order. Never PATH: a helper may run as
// root, and PATH is whoever started us's to choose.
const std::vector<std::string> &SystemProgramFolders();
// The first of `folders` that holds an executable regular file `name`, as a path; empty when none
// does.
std::string FindProgramIn(const std::vector<std::string> &folders, const std::string &name);
// FindProgramIn(SystemProgramFolders(), name).
std::string SystemProgram(const std::string &name);

}  // namespace win32impl
