// Starting programs and opening folders, documents and web addresses. Nothing here goes through
// a shell: a program gets its parameters as separate arguments, so no text is ever run as a command.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win32/seams_shell.h"
#include "win32/system_programs.h"
#include "win32/test_seams.h"

extern char **environ;

namespace {

HINSTANCE Result(intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

std::string Trimmed(const char *text) {
  std::string value = text;
  size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  size_t last = value.find_last_not_of(" \t");
  return value.substr(first, last - first + 1);
}

// "scheme:..." with a scheme of two or more characters ("C:" is a drive, not a scheme).
bool IsWebAddress(const std::string &text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2 || !isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Reaps the child so no zombie stays behind; the caller does not wait for it.
void ReapLater(pid_t child) {
  try {
    std::thread([child] {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // Without a thread the child stays a zombie until we end; it has started all the same.
  }
}

int Spawn(const std::string &program, const std::vector<std::string> &arguments, const char *directory) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (directory != nullptr && directory[0] != '\0') posix_spawn_file_actions_addchdir_np(&actions, directory);
  // An ignored SIGPIPE (a console ignores it) would stay ignored in the program started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  int error = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return error;
  ReapLater(child);
  return 0;
}

HINSTANCE OpenWithDesktop(const std::string &target, const char *directory) {
  // The desktop's opener from the system's folders, never through PATH: the window may run as root.
  const char *opener = win32impl::TestSeamValue(win32impl::TestSeam::kXdgOpen);
  std::string program = opener != nullptr && opener[0] != '\0' ? opener : win32impl::SystemProgram("xdg-open");
  if (program.empty()) return Result(SE_ERR_NOASSOC);
  int error = Spawn(program, {target}, directory);
  if (error == 0) return Result(42);
  return Result(error == ENOMEM ? SE_ERR_OOM : SE_ERR_NOASSOC);
}

}  // namespace

HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int showCommand) {
  (void)owner;
  (void)showCommand;
  if (operation != nullptr && strcmp(operation, "open") != 0 && strcmp(operation, "explore") != 0)
    return Result(SE_ERR_NOASSOC);
  if (file == nullptr) return Result(SE_ERR_FNF);
  std::string target = Trimmed(file);
  if (target.empty()) return Result(SE_ERR_FNF);
  if (IsWebAddress(target)) return OpenWithDesktop(target, directory);
  // As the Windows shell does, a "www." name with no scheme is a web site, not a file.
  if (target.rfind("www.", 0) == 0 && target.find('/') == std::string::npos) {
    return OpenWithDesktop("http://" + target, directory);
  }

  struct stat info;
  if (stat(target.c_str(), &info) != 0) return Result(errno == ENOENT ? SE_ERR_FNF : SE_ERR_PNF);
  if (S_ISDIR(info.st_mode) || !S_ISREG(info.st_mode) || access(target.c_str(), X_OK) != 0)
    return OpenWithDesktop(target, directory);

  int error = Spawn(target, Win32SplitCommandLine(parameters), directory);
  if (error == 0) return Result(42);
  if (error == EACCES || error == EPERM) return Result(SE_ERR_ACCESSDENIED);
  if (error == ENOMEM) return Result(SE_ERR_OOM);
  return Result(SE_ERR_FNF);
}
