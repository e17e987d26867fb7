// The program's own path and command line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "win32/bounded_file.h"
#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/seams_shell.h"

namespace {

std::mutex &OverrideLock() {
  static auto *lock = new std::mutex();
  return *lock;
}

// Never destroyed: other threads may still ask while the process exits.
struct ProcessTexts {
  bool haveModuleOverride = false;
  std::string moduleOverride;
  bool haveCommandLineOverride = false;
  std::string commandLineOverride;
  std::string commandLine;
  bool commandLineBuilt = false;
};

ProcessTexts &Texts() {
  static auto *texts = new ProcessTexts();
  return *texts;
}

bool ReadOwnPath(std::string *path) {
  {
    std::lock_guard<std::mutex> guard(OverrideLock());
    if (Texts().haveModuleOverride) {
      *path = Texts().moduleOverride;
      return true;
    }
  }
  std::string buffer(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length < 0) {
    win32impl::SetLastErrorFromErrno(errno);
    return false;
  }
  buffer.resize(static_cast<size_t>(length));
  *path = buffer;
  return true;
}

// The arguments after the program's own name, as the kernel keeps them: the argument vector
// itself, each argument whole.
std::vector<std::string> ReadOwnArguments() {
  std::vector<std::string> arguments;
  std::string all;
  // The kernel caps the vector well below this.
  if (!win32impl::ReadBoundedFile(AT_FDCWD, "/proc/self/cmdline", 16u << 20, &all)) return arguments;
  size_t start = 0;
  bool first = true;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (!first) arguments.push_back(all.substr(start, end - start));
    first = false;
    start = end + 1;
  }
  return arguments;
}

}  // namespace

void Win32SetModuleFileNameOverride(const char *path) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  Texts().haveModuleOverride = path != nullptr;
  Texts().moduleOverride = path != nullptr ? path : "";
}

void Win32SetCommandLineOverride(const char *commandLine) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  Texts().haveCommandLineOverride = commandLine != nullptr;
  Texts().commandLineOverride = commandLine != nullptr ? commandLine : "";
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  (void)module;  // the program is its only module
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string path;
  if (!ReadOwnPath(&path)) return 0;
  if (path.size() >= size) {
    memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(fileName, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

LPSTR GetCommandLineA() {
  std::lock_guard<std::mutex> guard(OverrideLock());
  ProcessTexts &texts = Texts();
  if (texts.haveCommandLineOverride) return texts.commandLineOverride.data();
  if (!texts.commandLineBuilt) {
    std::string program;
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) program.assign(path, static_cast<size_t>(length));
    // The program's path is quoted whole when needed, with no backslash escapes, as Windows gives
    // it. A Linux path may hold a '"', which no Windows path does: that one is quoted as an
    // argument is. Nothing reads the arguments back from this text (Win32CommandLineArguments).
    std::string line;
    if (program.find('"') != std::string::npos) {
      line += Win32QuoteArgument(program);
    } else {
      bool quote = program.empty() || program.find_first_of(" \t") != std::string::npos;
      if (quote) line += '"';
      line += program;
      if (quote) line += '"';
    }
    for (const std::string &argument : ReadOwnArguments()) {
      line += ' ';
      line += Win32QuoteArgument(argument);
    }
    texts.commandLine = line;
    texts.commandLineBuilt = true;
  }
  return texts.commandLine.data();
}

std::vector<std::string> Win32CommandLineArguments() {
  {
    std::lock_guard<std::mutex> guard(OverrideLock());
    if (Texts().haveCommandLineOverride)
      return Win32SplitCommandLine(Win32ArgumentsAfterProgramName(Texts().commandLineOverride.c_str()));
  }
  return ReadOwnArguments();
}

// Linux programs link their libraries by the loader's own rules; there is nothing to restrict.
void Win32RestrictDllSearch() {}

void Win32UseUtf8Console() {}
