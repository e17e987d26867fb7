// A call that may block for ever (an open of a FIFO, a read of one) run in a child process: the
// test gets what it returned, or learns that it did not return within the bound, and then kills
// it, so a hang fails the test at once instead of holding it until ctest's time-out.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <type_traits>

namespace testsupport {

template <typename Result>
std::optional<Result> CallWithin(int seconds, const std::function<Result()> &call) {
  static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe");
  int pipe[2];
  if (::pipe(pipe) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    close(pipe[0]);
    Result result = call();
    ssize_t wrote = write(pipe[1], &result, sizeof result);
    _exit(wrote == static_cast<ssize_t>(sizeof result) ? 0 : 1);
  }
  close(pipe[1]);
  std::optional<Result> answer;
  pollfd ready{pipe[0], POLLIN, 0};
  Result result{};
  if (child > 0 && poll(&ready, 1, seconds * 1000) == 1 && read(pipe[0], &result, sizeof result) == sizeof result)
    answer = result;
  close(pipe[0]);
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return answer;
}

}  // namespace testsupport
