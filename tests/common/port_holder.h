// Another program holding a serial port: a child process under the given name opens the device
// node and takes the exclusive lock on it, as a modem manager probing a new port does.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace testsupport
