// vurova2-console as a child process of a test, its JSON lines read as they come, so that a
// signal can be aimed at a moment of the run. Standard error goes to <data>/stderr. For the
// integration tests, which know the console's path (VUROVA2_CONSOLE).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The console as a child process whose JSON lines are read as they come, so that a signal can be
// aimed at a moment of the run.
class ConsoleProcess {
  using json = nlohmann::json;
  using Clock = std::chrono::steady_clock;

 public:
  ConsoleProcess(const std::string &sysRoot, const std::string &devRoot, const std::string &data,
                 const std::vector<std::string> &arguments) {
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], 1);
      int err = open((data + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      close(out[0]);
      setenv("VUROVA2_SYSFS_ROOT", sysRoot.c_str(), 1);
      setenv("VUROVA2_DEV_ROOT", devRoot.c_str(), 1);
      setenv("XDG_DATA_HOME", data.c_str(), 1);
      // A test runner may start us with these ignored; the console must see them as a user's shell delivers them.
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      ::signal(SIGHUP, SIG_DFL);
      std::vector<char *> argv{const_cast<char *>(VUROVA2_CONSOLE)};
      for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
      argv.push_back(nullptr);
      execv(VUROVA2_CONSOLE, argv.data());
      _exit(127);
    }
    close(out[1]);
    m_out = out[0];
  }
  ~ConsoleProcess() {
    if (m_pid > 0 && m_exitCode == -2) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }
  // Reads lines until one is the event named, or the deadline: that event, else null.
  json waitFor(const std::string &name, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      for (size_t i = m_seen; i < m_events.size(); ++i) {
        if (m_events[i].value("event", "") == name) {
          m_seen = i + 1;
          return m_events[i];
        }
      }
      m_seen = m_events.size();
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || !readSome(static_cast<int>(left))) return nullptr;
    }
  }
  // Reads lines until the events so far satisfy the condition, or the deadline: whether they do.
  template <class Condition>
  bool waitUntil(Condition condition, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition(m_events)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || !readSome(static_cast<int>(left))) return condition(m_events);
    }
    return true;
  }
  // Waits for the process to end: its exit code, -1 when killed by a signal or the wait ran out.
  int finish(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (readSome(static_cast<int>(
        std::max<long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count())))) {
      if (Clock::now() > deadline) break;
    }
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      usleep(20000);
    }
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_exitCode;
  }
  void signal(int number) { kill(m_pid, number); }
  // The reader of the console's output goes away (a pipe into a program that ended).
  void closeOutput() {
    if (m_out >= 0) close(m_out);
    m_out = -1;
  }
  int count(const std::string &name) const {
    int n = 0;
    for (const json &event : m_events) n += event.value("event", "") == name ? 1 : 0;
    return n;
  }
  const std::vector<json> &events() const { return m_events; }
  // Every line of standard output, JSON or not.
  const std::vector<std::string> &lines() const { return m_lines; }

 private:
  // false at the end of the output or when nothing came in time.
  bool readSome(int timeoutMs) {
    if (m_out < 0) {
      usleep(static_cast<useconds_t>(std::min(timeoutMs, 100)) * 1000);
      return false;
    }
    pollfd fd{m_out, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t got = read(m_out, buffer, sizeof buffer);
    if (got <= 0) return false;
    m_pending.append(buffer, static_cast<size_t>(got));
    size_t end;
    while ((end = m_pending.find('\n')) != std::string::npos) {
      m_lines.push_back(m_pending.substr(0, end));
      json event = json::parse(m_pending.substr(0, end), nullptr, false);
      if (!event.is_discarded()) m_events.push_back(event);
      m_pending.erase(0, end + 1);
    }
    return true;
  }
  pid_t m_pid = -1;
  int m_out = -1;
  int m_exitCode = -2;
  std::string m_pending;
  std::vector<json> m_events;
  std::vector<std::string> m_lines;
  size_t m_seen = 0;
};
