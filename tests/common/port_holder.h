// Another program holding a serial port: a child process under the given name opens the device
// node and takes the exclusive lock on it, as a modem manager probing a new port does. The
// PortHolder runs as the test's user, the ServicePortHolder as root.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testsupport {

class PortHolder {
 public:
  PortHolder(const std::string &node, const char *programName) {
    int ready[2];
    if (pipe(ready) != 0) return;
    m_child = fork();
    if (m_child == 0) {
      prctl(PR_SET_NAME, programName);
      int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      char verdict = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      if (write(ready[1], &verdict, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char verdict = 0;
    m_holds = m_child > 0 && read(ready[0], &verdict, 1) == 1 && verdict == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  ~PortHolder() { release(); }
  PortHolder(const PortHolder &) = delete;
  PortHolder &operator=(const PortHolder &) = delete;

  // True once the child holds the node locked.
  bool holds() const { return m_holds; }
  // Ends the child, which lets the port go.
  void release() {
    if (m_child <= 0) return;
    kill(m_child, SIGKILL);
    waitpid(m_child, nullptr, 0);
    m_child = -1;
    m_holds = false;
  }

 private:
  pid_t m_child = -1;
  bool m_holds = false;
};

// A holder running as root, as a system service does, for a test that goes on as an ordinary
// user (RunUnprivileged): made as root before the re-run, it is inherited by the re-run test,
// which asks it to take a port. That user cannot see the service's descriptors, only its name.
class ServicePortHolder {
 public:
  explicit ServicePortHolder(const char *programName) {
    if (geteuid() != 0) {
      const char *inherited = getenv(kVariable);
      if (inherited == nullptr || sscanf(inherited, "%d %d", &m_request, &m_reply) != 2) m_request = m_reply = -1;
      return;
    }
    int request[2], reply[2];
    if (pipe(request) != 0) return;
    if (pipe(reply) != 0) {
      close(request[0]);
      close(request[1]);
      return;
    }
    m_service = fork();
    if (m_service == 0) {
      close(request[1]);
      close(reply[0]);
      prctl(PR_SET_NAME, programName);
      Serve(request[0], reply[1]);
      _exit(0);
    }
    close(request[0]);
    close(reply[1]);
    m_request = request[1];
    m_reply = reply[0];
    char fds[32];
    snprintf(fds, sizeof fds, "%d %d", m_request, m_reply);
    setenv(kVariable, fds, 1);
  }
  ~ServicePortHolder() {
    if (m_service <= 0) return;  // the re-run test leaves the service to the root test
    unsetenv(kVariable);
    close(m_request);
    close(m_reply);
    kill(m_service, SIGKILL);
    waitpid(m_service, nullptr, 0);
  }
  ServicePortHolder(const ServicePortHolder &) = delete;
  ServicePortHolder &operator=(const ServicePortHolder &) = delete;

  // False when the test did not start as root: then no other user can hold the port.
  bool available() const { return m_request >= 0 && m_reply >= 0; }
  // True once the service holds the node open and locked.
  bool hold(const std::string &node) { return Ask('h', node); }
  // True once the service has let the port go.
  bool release() { return Ask('r', ""); }

 private:
  static constexpr const char *kVariable = "VUROVA2_TEST_SERVICE_HOLDER";
  // One request is one write, well below the size a pipe passes whole.
  struct Request {
    char command;
    char node[1024];
  };

  bool Ask(char command, const std::string &node) {
    if (!available() || node.size() >= sizeof(Request::node)) return false;
    Request request{};
    request.command = command;
    memcpy(request.node, node.c_str(), node.size());
    char verdict = 0;
    return write(m_request, &request, sizeof request) == static_cast<ssize_t>(sizeof request) &&
           read(m_reply, &verdict, 1) == 1 && verdict == 'y';
  }

  static void Serve(int requests, int replies) {
    int held = -1;
    Request request;
    while (read(requests, &request, sizeof request) == static_cast<ssize_t>(sizeof request)) {
      if (held >= 0) close(held);
      held = -1;
      bool done = true;
      if (request.command == 'h') {
        request.node[sizeof request.node - 1] = '\0';
        held = open(request.node, O_RDWR | O_NOCTTY | O_NONBLOCK);
        done = held >= 0 && flock(held, LOCK_EX | LOCK_NB) == 0;
      }
      char verdict = done ? 'y' : 'n';
      if (write(replies, &verdict, 1) != 1) return;
    }
  }

  pid_t m_service = -1;
  int m_request = -1;
  int m_reply = -1;
};

}  // namespace testsupport
