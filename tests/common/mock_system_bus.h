// A private D-Bus in place of the system bus, for this test process and every program it starts
// (DBUS_SYSTEM_BUS_ADDRESS), with logind's interface on it from python3-dbusmock's template: its
// Inhibit hands out a descriptor and lists the inhibitor until that descriptor is closed. Also
// the buses that fail: one without logind (an error reply), a logind that never answers, and an
// address where a socket takes the connection and never says a word.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace testsupport {

struct Inhibitor {
  std::string what, who, why, mode;
  bool operator==(const Inhibitor &other) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Inhibitor &inhibitor) {
  return out << '(' << inhibitor.what << ", " << inhibitor.who << ", " << inhibitor.why << ", " << inhibitor.mode
             << ')';
}

class MockSystemBus {
 public:
  MockSystemBus() = default;
  MockSystemBus(const MockSystemBus &) = delete;
  MockSystemBus &operator=(const MockSystemBus &) = delete;
  ~MockSystemBus() {
    Stop(m_mock);
    Stop(m_daemon);
    if (m_socket >= 0) close(m_socket);
    if (!m_socketPath.empty()) unlink(m_socketPath.c_str());
    if (!m_socketFolder.empty()) rmdir(m_socketFolder.c_str());
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  // Whether this machine has what the mock needs (dbus-daemon, python3-dbusmock).
  static bool Available() {
    return access("/usr/bin/dbus-daemon", X_OK) == 0 &&
           std::system("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") == 0;
  }

  // A bus daemon of its own, made this process's system bus. Nothing is on it yet: a call to
  // logind gets an error reply.
  bool StartBus() {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // It complains when it may not raise its descriptor limit (not root, or a container's root).
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char *argv[] = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    int spawned = posix_spawn(&m_daemon, argv[0], &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string address;
    if (spawned == 0) address = ReadLine(out[0], 10000);
    close(out[0]);
    if (address.empty()) return false;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    return true;
  }

  // python3-dbusmock's logind on the bus, once it answers.
  bool StartLogind() { return StartMock({"--template", "logind"}) && WaitForLogind(); }

  // logind's name on the bus with an Inhibit that sleeps for a minute before it answers.
  bool StartSilentLogind() {
    if (!StartMock({"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager"})) {
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      sd_bus *bus = Open();
      int result = -1;
      if (bus != nullptr) {
        result = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.DBus.Mock", "AddMethod", nullptr, nullptr, "sssss",
                                    "org.freedesktop.login1.Manager", "Inhibit", "ssss", "h", "time.sleep(60)");
        sd_bus_close_unref(bus);
      }
      if (result >= 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // An address where a socket takes the connection and never answers: no bus daemon at all.
  bool StartSilentSocket() {
    char folder[] = "/tmp/vurova2-silent-bus-XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    m_socketFolder = folder;
    m_socketPath = m_socketFolder + "/socket";
    m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_socketPath.c_str());
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(m_socket, 8) != 0) {
      return false;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_socketPath).c_str(), 1);
    return true;
  }

  // logind's ListInhibitors; nothing when it could not be asked.
  std::optional<std::vector<Inhibitor>> Inhibitors() const {
    sd_bus *bus = Open();
    if (bus == nullptr) return std::nullopt;
    sd_bus_message *reply = nullptr;
    std::optional<std::vector<Inhibitor>> list;
    if (sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "ListInhibitors", nullptr, &reply, "") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "(ssssuu)") >= 0) {
      list.emplace();
      const char *what, *who, *why, *mode;
      uint32_t uid, pid;
      while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0) {
        list->push_back({what, who, why, mode});
      }
    }
    sd_bus_message_unref(reply);
    sd_bus_close_unref(bus);
    return list;
  }

  // Until logind lists exactly `count` inhibitors (false after the time).
  bool WaitForInhibitorCount(size_t count, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      auto list = Inhibitors();
      if (list && list->size() == count) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  static sd_bus *Open() {
    sd_bus *bus = nullptr;
    const char *address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address == nullptr || sd_bus_new(&bus) < 0) return nullptr;
    if (sd_bus_set_address(bus, address) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
      sd_bus_unref(bus);
      return nullptr;
    }
    return bus;
  }

  bool StartMock(const std::vector<const char *> &arguments) {
    std::vector<const char *> argv = {"/usr/bin/python3", "-m", "dbusmock", "--system"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawn(&m_mock, argv[0], &actions, nullptr, const_cast<char **>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) m_mock = -1;
    return spawned == 0;
  }

  // Python starts slowly on a loaded machine.
  bool WaitForLogind() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Inhibitors()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static std::string ReadLine(int fd, int timeoutMs) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      if (read(fd, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return "";
  }

  static void Stop(pid_t &pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

  pid_t m_daemon = -1;
  pid_t m_mock = -1;
  int m_socket = -1;
  std::string m_socketFolder;
  std::string m_socketPath;
};

}  // namespace testsupport
