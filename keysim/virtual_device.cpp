#include "keysim/virtual_device.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

namespace keysim {

// One plugged-in period: its pseudo-terminal and reader thread. The reader holds the session
// alive by itself, so unplug may even run on the reader thread (inside the receiver).
struct Session {
  int master = -1;
  int slave = -1;  // kept open so the master reads no EIO before the program opens the port
  int wake = -1;
  std::atomic<bool> stop{false};
  std::mutex fdLock;  // held while the descriptors are used, so they are not closed under a user
  bool closed = false;

  void closeAll() {
    std::lock_guard<std::mutex> guard(fdLock);
    if (closed) return;
    closed = true;
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    if (wake >= 0) ::close(wake);
  }
  void poke() {
    std::lock_guard<std::mutex> guard(fdLock);
    if (closed) return;
    uint64_t one = 1;
    ssize_t ignored = ::write(wake, &one, sizeof(one));
    (void)ignored;
  }
};

// Bytes sent to the program that it has not read: the slave side's input queue, which the
// program's descriptor of the same terminal shares. Written bytes reach that queue only when a
// kernel worker moves them, and the count does not wait for it; a poll of the slave does, so
// a reply still on its way is not taken for one already read.
static int UnreadBytes(Session &session) {
  std::lock_guard<std::mutex> guard(session.fdLock);
  if (session.closed || session.slave < 0) return 0;
  pollfd settle = {session.slave, POLLIN, 0};
  ::poll(&settle, 1, 0);
  int waiting = 0;
  if (::ioctl(session.slave, TIOCINQ, &waiting) != 0) return 0;
  return waiting;
}

// The longest a hang-up waits for the program to read what it was sent.
const int kUnreadGraceMs = 500;

struct Shared {
  std::mutex receiverLock;
  VirtualSerialDevice::ReceiveFn receiver;
  std::atomic<bool> reading{true};
};

struct VirtualSerialDevice::Impl {
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  mutable std::mutex lock;  // plug state
  std::mutex sendLock;
  std::shared_ptr<Session> session;
  std::thread reader;
  std::string tty;
};

namespace {

void ReaderLoop(std::shared_ptr<Session> session, std::shared_ptr<Shared> shared) {
  uint8_t buffer[4096];
  while (!session->stop.load()) {
    bool reading = shared->reading.load();
    pollfd fds[2] = {{session->master, static_cast<short>(reading ? POLLIN : 0), 0}, {session->wake, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (session->stop.load()) break;
    if (ready < 0) continue;
    if ((fds[1].revents & POLLIN) != 0) {
      uint64_t count;
      ssize_t ignored = ::read(session->wake, &count, sizeof(count));
      (void)ignored;
    }
    if (!reading || (fds[0].revents & POLLIN) == 0) continue;
    ssize_t got = ::read(session->master, buffer, sizeof(buffer));
    if (got <= 0) continue;
    std::lock_guard<std::mutex> guard(shared->receiverLock);
    if (shared->receiver) shared->receiver(buffer, static_cast<size_t>(got));
  }
}

std::shared_ptr<Session> OpenPseudoTerminal(std::string *slavePath) {
  auto session = std::make_shared<Session>();
  session->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  bool ok = session->master >= 0 && ::grantpt(session->master) == 0 && ::unlockpt(session->master) == 0 &&
            ::ptsname_r(session->master, name, sizeof(name)) == 0;
  if (ok) session->slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ok && session->slave >= 0) {
    // Raw from the start: an echoing line discipline would send the key's own replies back to it.
    termios raw;
    if (::tcgetattr(session->slave, &raw) == 0) {
      cfmakeraw(&raw);
      ::tcsetattr(session->slave, TCSANOW, &raw);
    }
    int flags = ::fcntl(session->master, F_GETFL);
    ::fcntl(session->master, F_SETFL, flags | O_NONBLOCK);
    session->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  if (!ok || session->slave < 0 || session->wake < 0) {
    session->closeAll();
    return nullptr;
  }
  *slavePath = name;
  return session;
}

}  // namespace

VirtualSerialDevice::VirtualSerialDevice(FakeDeviceTree &tree, UsbSerialIdentity identity)
    : m_impl(new Impl), m_tree(tree), m_identity(std::move(identity)) {
  // The device comes back at the same USB port after an unplug, as a real one left plugged in would.
  if (m_identity.usbPortPath.empty()) {
    m_identity.usbPortPath = m_tree.reserveUsbPortPath();
    m_ownsPortPath = true;
  }
}

VirtualSerialDevice::~VirtualSerialDevice() {
  unplug(0);
  if (m_impl->reader.joinable()) {
    if (m_impl->reader.get_id() == std::this_thread::get_id())
      m_impl->reader.detach();
    else
      m_impl->reader.join();
  }
  delete m_impl;
  if (m_ownsPortPath) m_tree.releaseUsbPortPath(m_identity.usbPortPath);
}

bool VirtualSerialDevice::plugIn() {
  // A reader left from the last period (its unplug ran on that reader) has stopped or is
  // stopping; it is joined without the lock, since its receiver may still ask for our state.
  std::thread previous;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    if (m_impl->session) return true;
    if (m_impl->reader.joinable()) {
      if (m_impl->reader.get_id() == std::this_thread::get_id())
        m_impl->reader.detach();
      else
        previous = std::move(m_impl->reader);
    }
  }
  if (previous.joinable()) previous.join();
  std::lock_guard<std::mutex> guard(m_impl->lock);
  if (m_impl->session) return true;
  std::string slavePath;
  auto session = OpenPseudoTerminal(&slavePath);
  if (!session) return false;
  std::string tty = m_tree.addUsbAcm(m_identity, slavePath);
  if (tty.empty()) {
    session->closeAll();
    return false;
  }
  try {
    m_impl->reader = std::thread(ReaderLoop, session, m_impl->shared);
  } catch (...) {
    m_tree.removeTty(tty);
    session->closeAll();
    return false;
  }
  m_impl->session = session;
  m_impl->tty = tty;
  return true;
}

int VirtualSerialDevice::unplug(int lingerMs) {
  std::shared_ptr<Session> session;
  std::string tty;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    session = std::move(m_impl->session);
    tty = m_impl->tty;
    m_impl->tty.clear();
  }
  if (!session) return 0;
  m_tree.removeTty(tty);
  // A hang-up throws away what the program has not read yet: give it time to read the last reply,
  // and on a loaded machine, where its reading thread may wait to be scheduled, a little more
  // while bytes are still unread (a real key's reply is in the host's buffer before it drops off).
  if (lingerMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUnreadGraceMs);
    while (UnreadBytes(*session) > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  int unread = UnreadBytes(*session);
  session->stop.store(true);
  session->poke();
  std::thread reader;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    if (m_impl->reader.joinable() && m_impl->reader.get_id() != std::this_thread::get_id())
      reader = std::move(m_impl->reader);
  }
  if (reader.joinable()) reader.join();
  std::lock_guard<std::mutex> sendGuard(m_impl->sendLock);
  session->closeAll();
  return unread;
}

bool VirtualSerialDevice::plugged() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->session != nullptr;
}

std::string VirtualSerialDevice::ttyName() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->tty;
}

void VirtualSerialDevice::setReceiver(ReceiveFn receiver) {
  std::lock_guard<std::mutex> guard(m_impl->shared->receiverLock);
  m_impl->shared->receiver = std::move(receiver);
}

bool VirtualSerialDevice::send(const void *data, size_t length) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    session = m_impl->session;
  }
  if (!session) return false;
  std::lock_guard<std::mutex> sendGuard(m_impl->sendLock);
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  size_t sent = 0;
  while (sent < length) {
    if (session->stop.load()) return false;
    ssize_t put;
    {
      std::lock_guard<std::mutex> fdGuard(session->fdLock);
      if (session->closed) return false;
      put = ::write(session->master, bytes + sent, length - sent);
    }
    if (put > 0) {
      sent += static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) return false;
    // The program is not reading: wait in short steps so an unplug is never held up for long.
    pollfd out = {session->master, POLLOUT, 0};
    ::poll(&out, 1, 20);
  }
  return true;
}

void VirtualSerialDevice::setReading(bool reading) {
  m_impl->shared->reading.store(reading);
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    session = m_impl->session;
  }
  if (session) session->poke();
}

}  // namespace keysim
