// Starting CreateProcessA's child with posix_spawn: never a fork of this threaded process without
// exec, and nothing passed on but the standard handles it names.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "win32/errors.h"
#include "win32/extensions.h"
#include "win32/kernel.h"
#include "win32/pipe_internal.h"
#include "win32/process_internal.h"

extern char **environ;

namespace win32impl {
namespace {

// The posix_spawn records and the descriptors copied for the child, released on every path.
class SpawnPlan {
 public:
  SpawnPlan() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnPlan() {
    for (int fd : copies) close(fd);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnPlan(const SpawnPlan &) = delete;
  SpawnPlan &operator=(const SpawnPlan &) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  std::vector<int> copies;
};

// The pipe end a standard handle names when the child may have it, else null (the child gets
// /dev/null: a handle it may not inherit is no handle there, as on Win32). False for a handle
// that is no pipe end.
bool StandardSource(HANDLE handle, bool inheritHandles, std::shared_ptr<PipeEnd> *end) {
  end->reset();
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  auto pipe = LookupAs<PipeEnd>(handle, ObjectKind::Pipe);
  if (!pipe) return false;
  if (inheritHandles && (pipe->handleFlags.load() & HANDLE_FLAG_INHERIT) != 0) *end = pipe;
  return true;
}

// "name=value" texts, each ended by a NUL, the block by an empty one.
std::vector<std::string> EnvironmentTexts(const char *block) {
  std::vector<std::string> texts;
  for (const char *p = block; *p != '\0'; p += texts.back().size() + 1) texts.emplace_back(p);
  return texts;
}

// A relative program path names a file from the caller's folder, as on Win32, not from the
// folder the child starts in.
std::string FromCallersFolder(const std::string &path) {
  if (path.empty() || path[0] == '/') return path;
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof folder) == nullptr) return path;
  return std::string(folder) + "/" + path;
}

}  // namespace

DWORD SpawnProcess(LPCSTR application, LPCSTR commandLine, bool inheritHandles, DWORD creationFlags,
                   const void *environment, LPCSTR currentDirectory, const STARTUPINFOA &startup, pid_t *child) {
  std::vector<std::string> arguments;
  if (commandLine != nullptr) arguments = Win32SplitCommandLine(commandLine);
  if (arguments.empty()) {
    if (application == nullptr) return ERROR_FILE_NOT_FOUND;
    arguments.emplace_back(application);
  }
  std::string program = application != nullptr ? application : arguments[0];
  // Only a name without a folder is looked for in PATH (as execvp does); the application name is
  // taken as it stands.
  const bool searchPath = application == nullptr && program.find('/') == std::string::npos;

  SpawnPlan plan;
  if (currentDirectory != nullptr) {
    struct stat info;
    if (stat(currentDirectory, &info) != 0 || !S_ISDIR(info.st_mode)) return ERROR_DIRECTORY;
    if (!searchPath) program = FromCallersFolder(program);
  }

  if ((startup.dwFlags & STARTF_USESTDHANDLES) != 0) {
    const HANDLE named[3] = {startup.hStdInput, startup.hStdOutput, startup.hStdError};
    std::shared_ptr<PipeEnd> ends[3];
    for (int i = 0; i < 3; ++i) {
      if (!StandardSource(named[i], inheritHandles, &ends[i])) return ERROR_INVALID_HANDLE;
    }
    for (int i = 0; i < 3; ++i) {
      if (!ends[i]) {
        posix_spawn_file_actions_addopen(&plan.actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        continue;
      }
      // A copy above the standard numbers, so putting one in place never overwrites the source
      // of another (a pipe end may itself be descriptor 0, 1 or 2).
      int copy = fcntl(ends[i]->fd(), F_DUPFD_CLOEXEC, 3);
      if (copy < 0) return ErrorFromErrno(errno);
      plan.copies.push_back(copy);
      posix_spawn_file_actions_adddup2(&plan.actions, copy, i);
    }
  }
  // Descriptors of ours are close-on-exec; this also keeps out those a library opened without.
  posix_spawn_file_actions_addclosefrom_np(&plan.actions, 3);
  if (currentDirectory != nullptr) posix_spawn_file_actions_addchdir_np(&plan.actions, currentDirectory);

  // The calling thread may have signals blocked; the child starts with none.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&plan.attributes, &none);
  // An ignored signal would stay ignored through exec: a console ignores SIGPIPE, its children
  // start with the default.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&plan.attributes, &defaults);
  short spawnFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if ((creationFlags & CREATE_NEW_PROCESS_GROUP) != 0) {
    spawnFlags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&plan.attributes, 0);
  }
  posix_spawnattr_setflags(&plan.attributes, spawnFlags);

  std::vector<char *> argv;
  for (std::string &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environmentTexts;
  std::vector<char *> envp;
  char **childEnvironment = environ;
  if (environment != nullptr) {
    environmentTexts = EnvironmentTexts(static_cast<const char *>(environment));
    for (std::string &text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);
    childEnvironment = envp.data();
  }

  pid_t id = 0;
  int error = searchPath
                  ? posix_spawnp(&id, program.c_str(), &plan.actions, &plan.attributes, argv.data(), childEnvironment)
                  : posix_spawn(&id, program.c_str(), &plan.actions, &plan.attributes, argv.data(), childEnvironment);
  if (error != 0) return ErrorFromErrno(error);
  *child = id;
  return ERROR_SUCCESS;
}

}  // namespace win32impl
