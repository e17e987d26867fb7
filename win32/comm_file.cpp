/*
 * Runs one open serial device: reads, writes and event waits become CommOp records kept under one
 * mutex, and a background thread polls the tty and a wake eventfd to advance the head read, the
 * head write and the single event wait. submit tries the head operation at once, then either waits
 * on the condition variable or, for an overlapped call, returns pending. finish stores the result
 * in the OVERLAPPED and queues the caller's event, which is set only after the mutex is released.
 * start must succeed before any I/O; closing fails every pending operation, stops the thread and
 * restores the tty.
 */
#include "win32/comm_file.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "win32/errors.h"
#include "win32/kernel.h"

namespace win32impl {

// One pending read, write or event wait, shared by the submitting thread and the I/O thread; once
// queued it is changed only under the device mutex.
struct CommOp {
  enum class Kind { Read, Write, Event };
  explicit CommOp(Kind k) : kind(k) {}
  const Kind kind;
  OVERLAPPED *overlapped = nullptr;  // the caller's record, or own for a synchronous call
  OVERLAPPED own{};
  // The caller's hEvent, set once the operation finishes; null without an OVERLAPPED or when the
  // caller gave none.
  HANDLE event = nullptr;
  // The submitting thread; CancelIo ends only that thread's operations.
  std::thread::id owner;
  BYTE *readBuffer = nullptr;
  const BYTE *writeBuffer = nullptr;
  DWORD length = 0;
  // Bytes moved so far; it becomes InternalHigh and the count handed back to the caller.
  DWORD done = 0;
  DWORD *eventsOut = nullptr;
  DWORD events = 0;
  // Read and write time-outs are fixed when the operation starts, as on Win32.
  bool hasDeadline = false;
  std::chrono::steady_clock::time_point deadline;
  // The ReadIntervalTimeout gap limit; 0 means none. It is measured from lastByte, and only once a
  // byte has come.
  DWORD intervalMs = 0;
  std::chrono::steady_clock::time_point lastByte;
  // returnAtOnce takes only what is already waiting; returnOnFirstByte ends the read at the first
  // byte or at the deadline.
  bool returnAtOnce = false;
  bool returnOnFirstByte = false;
  bool finished = false;
  bool firstAttempt = false;  // bytes taken now were already waiting, not new arrivals
  // Stays ERROR_IO_PENDING until finish stores the result.
  DWORD status = ERROR_IO_PENDING;
};

namespace {

constexpr DWORD kMaxDword = 0xFFFFFFFFu;

}  // namespace

// The device's current termios settings are turned into the DCB, with base as the starting point;
// when they cannot be read, base is used unchanged.
CommFile::CommFile(int fd, const termios &saved, bool overlapped) : m_fd(fd), m_saved(saved), m_overlapped(overlapped) {
  DCB base{};
  base.DCBlength = sizeof(DCB);
  base.fBinary = 1;
  base.fDtrControl = DTR_CONTROL_ENABLE;  // opening a tty raises DTR and RTS
  base.fRtsControl = RTS_CONTROL_ENABLE;
  base.fTXContinueOnXoff = 1;
  base.XonLim = 2048;
  base.XoffLim = 512;
  termios current;
  if (::tcgetattr(m_fd, &current) == 0)
    DcbFromTermios(current, base, &m_dcb);
  else
    m_dcb = base;
}

// onClose does nothing after an earlier close, and releaseDevice acts only once, so the tty is
// restored exactly once whichever comes first.
CommFile::~CommFile() {
  onClose();
  releaseDevice();
}

// Must succeed before any I/O, since only the thread completes pending operations. When it fails,
// releaseDevice still closes an eventfd that was made.
bool CommFile::start() {
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) return false;
  try {
    m_thread = std::thread(&CommFile::ioThread, this);
  } catch (...) {
    return false;
  }
  return true;
}

// Call with m_mutex held. Moves the queued events out for delivery after unlocking and records
// each one in m_inFlight until it has been set.
void CommFile::takeSignals(std::vector<HANDLE> &signals) {
  m_inFlight.insert(m_toSignal.begin(), m_toSignal.end());
  signals.swap(m_toSignal);
}

// Sets the events without the mutex held, then removes one m_inFlight entry for each and wakes
// submit calls waiting in signalPending.
void CommFile::deliverSignals(std::vector<HANDLE> &signals) {
  if (signals.empty()) return;
  for (HANDLE event : signals) SignalEvent(event);
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (HANDLE event : signals) m_inFlight.erase(m_inFlight.find(event));
  }
  signals.clear();
  m_done.notify_all();
}

// Call with m_mutex held. True while an earlier operation's signal on this event is queued or
// still being set.
bool CommFile::signalPending(HANDLE event) const {
  return m_inFlight.count(event) != 0 || std::find(m_toSignal.begin(), m_toSignal.end(), event) != m_toSignal.end();
}

// Only the first call acts. Pending operations end with ERROR_OPERATION_ABORTED, the thread is
// stopped, and the device is restored before the collected events are set.
void CommFile::onClose() {
  std::vector<HANDLE> signals;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_closed) return;
    m_closed = true;
    m_stopping = true;
    failAll(ERROR_OPERATION_ABORTED, false);
    takeSignals(signals);
  }
  wake();
  if (m_thread.joinable()) {
    // A thread cannot join itself (join would throw), so the I/O thread detaches instead when it
    // gets here.
    if (m_thread.get_id() == std::this_thread::get_id())
      m_thread.detach();
    else
      m_thread.join();
  }
  // Done only after the thread has stopped, so it never polls or reads a closed descriptor.
  releaseDevice();
  deliverSignals(signals);
}

void CommFile::releaseDevice() {
  std::lock_guard<std::mutex> guard(m_mutex);
  // Runs only once, whether reached from onClose or from the destructor.
  if (m_released) return;
  m_released = true;
  // The next user of the device finds it as we found it; a vanished device refuses, which is fine.
  ::tcsetattr(m_fd, TCSANOW, &m_saved);
  ::ioctl(m_fd, TIOCNXCL);
  ::close(m_fd);
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// Makes the eventfd readable to end the I/O thread's poll. A failed write is ignored, since it can
// only happen while the eventfd is already readable.
void CommFile::wake() {
  if (m_wakeFd < 0) return;
  uint64_t one = 1;
  ssize_t ignored = ::write(m_wakeFd, &one, sizeof(one));
  (void)ignored;
}

// Call with m_mutex held. A closed handle reports ERROR_INVALID_HANDLE and a hung-up device
// ERROR_DEVICE_NOT_CONNECTED.
bool CommFile::usable() {
  if (m_closed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (m_gone) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return false;
  }
  return true;
}

// Call with m_mutex held; a second call for the same operation does nothing. Stores status and
// byte count in its OVERLAPPED (0 bytes for an event wait), removes it from its queue or the event
// slot, queues its event and wakes synchronous waiters.
void CommFile::finish(OpPtr op, DWORD status) {
  if (op->finished) return;
  op->finished = true;
  op->status = status;
  op->overlapped->Internal = status;
  op->overlapped->InternalHigh = op->kind == CommOp::Kind::Event ? 0 : op->done;
  if (op->kind == CommOp::Kind::Event) {
    if (op->eventsOut != nullptr) *op->eventsOut = op->events;
    if (m_eventOp == op) m_eventOp.reset();
  } else {
    auto &queue = op->kind == CommOp::Kind::Read ? m_reads : m_writes;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (*it == op) {
        queue.erase(it);
        break;
      }
    }
  }
  if (op->event != nullptr) m_toSignal.push_back(op->event);
  m_done.notify_all();
}

void CommFile::failAll(DWORD status, bool onlyCallingThread) {
  // Copied first, because finish erases from the very queues being walked.
  std::vector<OpPtr> victims(m_reads.begin(), m_reads.end());
  victims.insert(victims.end(), m_writes.begin(), m_writes.end());
  if (m_eventOp) victims.push_back(m_eventOp);
  auto self = std::this_thread::get_id();
  for (const OpPtr &op : victims) {
    if (!onlyCallingThread || op->owner == self) finish(op, status);
  }
}

// Later submits, mask calls and ClearCommError then fail through usable() with
// ERROR_DEVICE_NOT_CONNECTED.
void CommFile::markGone() {
  m_gone = true;
  failAll(ERROR_DEVICE_NOT_CONNECTED, false);
}

// Reads without blocking until the buffer is full or nothing is waiting, then applies the time-out
// rules fixed at start. Example: interval 50 ms, 3 of 10 bytes in, last byte at t, now t+60 ms:
// finished with done 3.
void CommFile::progressRead(const OpPtr &op, Clock::time_point now) {
  while (op->done < op->length) {
    ssize_t got = ::read(m_fd, op->readBuffer + op->done, op->length - op->done);
    if (got > 0) {
      op->done += static_cast<DWORD>(got);
      op->lastByte = now;
      // Raises the flag that a pending EV_RXCHAR wait consumes, even though these bytes go to the
      // read.
      if (!op->firstAttempt) m_rxArrived = true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Nothing more waiting; the I/O thread polls for more.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A read of 0 from a tty in raw mode with VMIN 1 only happens after a hang-up.
    DWORD error = got == 0 ? ERROR_DEVICE_NOT_CONNECTED : ErrorFromErrno(errno);
    if (error == ERROR_DEVICE_NOT_CONNECTED)
      markGone();
    else
      finish(op, error);
    return;
  }
  if (op->done == op->length || op->returnAtOnce || (op->returnOnFirstByte && op->done > 0) ||
      (op->hasDeadline && now >= op->deadline) ||
      (op->intervalMs > 0 && op->done > 0 && now - op->lastByte >= std::chrono::milliseconds(op->intervalMs))) {
    finish(op, ERROR_SUCCESS);
  }
}

// Writes as much as the tty accepts now; the rest waits for POLLOUT on the I/O thread.
void CommFile::progressWrite(const OpPtr &op, Clock::time_point now) {
  while (op->done < op->length) {
    ssize_t put = ::write(m_fd, op->writeBuffer + op->done, op->length - op->done);
    if (put > 0) {
      op->done += static_cast<DWORD>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
    DWORD error = ErrorFromErrno(errno);
    if (error == ERROR_DEVICE_NOT_CONNECTED)
      markGone();
    else
      finish(op, error);
    return;
  }
  // A write time-out completes the write successfully with the count that went out.
  if (op->done == op->length || (op->hasDeadline && now >= op->deadline)) finish(op, ERROR_SUCCESS);
}

// Only EV_RXCHAR can end a wait here. It fires when a read has taken new bytes since the last
// report, or when FIONREAD shows bytes waiting; otherwise the wait stays pending.
void CommFile::progressEvent(const OpPtr &op) {
  if ((m_mask & EV_RXCHAR) == 0) return;
  int waiting = 0;
  if (!m_rxArrived) {
    if (::ioctl(m_fd, FIONREAD, &waiting) != 0) {
      DWORD error = ErrorFromErrno(errno);
      if (error == ERROR_DEVICE_NOT_CONNECTED)
        markGone();
      else
        finish(op, error);
      return;
    }
  }
  if (m_rxArrived || waiting > 0) {
    // Consumed, so one burst of arrivals ends only one wait.
    m_rxArrived = false;
    op->events = EV_RXCHAR;
    finish(op, ERROR_SUCCESS);
  }
}

// Only the head of each queue can progress; a finished head lets the next try in the same pass, so
// operations complete in submission order. A hang-up marks the device gone only while something is
// pending.
void CommFile::progressAll(Clock::time_point now, bool hangUp) {
  while (!m_reads.empty()) {
    OpPtr op = m_reads.front();
    progressRead(op, now);
    if (!op->finished) break;
  }
  while (!m_writes.empty()) {
    OpPtr op = m_writes.front();
    progressWrite(op, now);
    if (!op->finished) break;
  }
  if (m_eventOp) progressEvent(m_eventOp);
  if (hangUp && !m_gone && (!m_reads.empty() || !m_writes.empty() || m_eventOp)) markGone();
}

// Milliseconds until the nearest deadline or interval limit of the head read or head write,
// rounded up so poll never returns just short of it; -1 when none applies. Example: 2.3 ms away
// gives 3.
int CommFile::pollTimeoutMs(Clock::time_point now) const {
  bool any = false;
  Clock::time_point next = Clock::time_point::max();
  auto consider = [&](Clock::time_point when) {
    any = true;
    if (when < next) next = when;
  };
  if (!m_reads.empty()) {
    const CommOp &op = *m_reads.front();
    if (op.hasDeadline) consider(op.deadline);
    if (op.intervalMs > 0 && op.done > 0) consider(op.lastByte + std::chrono::milliseconds(op.intervalMs));
  }
  if (!m_writes.empty() && m_writes.front()->hasDeadline) consider(m_writes.front()->deadline);
  if (!any) return -1;
  if (next <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Holds m_mutex except while setting events and polling. The wake eventfd is always watched, so
// submit, cancel, setMask and close can end a long poll.
void CommFile::ioThread() {
  std::vector<HANDLE> signals;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopping) {
    bool wantIn = !m_reads.empty() || (m_eventOp && (m_mask & EV_RXCHAR) != 0);
    bool wantOut = !m_writes.empty();
    // With nothing pending the descriptor is left alone: a hung-up device would wake poll at
    // once forever; the next operation finds out that it is gone.
    bool watch = !m_gone && (wantIn || wantOut || m_eventOp);
    int timeout = pollTimeoutMs(Clock::now());
    takeSignals(signals);
    lock.unlock();
    deliverSignals(signals);

    // poll skips a descriptor of -1, so then only the eventfd or the time-out can wake it.
    pollfd fds[2] = {{watch ? m_fd : -1, static_cast<short>((wantIn ? POLLIN : 0) | (wantOut ? POLLOUT : 0)), 0},
                     {m_wakeFd, POLLIN, 0}};
    int ready = ::poll(fds, 2, timeout);
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      uint64_t count;
      // Without EFD_SEMAPHORE one read clears any number of wake-ups, so the eventfd stops being
      // readable.
      ssize_t ignored = ::read(m_wakeFd, &count, sizeof(count));
      (void)ignored;
    }

    lock.lock();
    if (m_stopping) break;
    bool hangUp = watch && ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    // Deadlines are checked after every wake-up, whatever woke us.
    progressAll(Clock::now(), hangUp);
  }
  takeSignals(signals);
  lock.unlock();
  deliverSignals(signals);
}

// Shared by read, write and waitEvent. A synchronous call waits here for the result. An overlapped
// call that did not finish at once returns FALSE with ERROR_IO_PENDING and reports through its
// event and GetOverlappedResult.
BOOL CommFile::submit(const OpPtr &op, DWORD *transferred, OVERLAPPED *overlapped) {
  if (transferred != nullptr) *transferred = 0;
  op->owner = std::this_thread::get_id();
  op->overlapped = overlapped != nullptr ? overlapped : &op->own;
  op->event = overlapped != nullptr ? overlapped->hEvent : nullptr;
  if (op->event != nullptr) {
    // An earlier operation's signal on the same event lands first, never on this one.
    std::unique_lock<std::mutex> wait(m_mutex);
    m_done.wait(wait, [&] { return !signalPending(op->event); });
  }
  // Win32 resets the caller's event as the operation begins.
  if (op->event != nullptr) ResetEvent(op->event);
  // A device opened without overlapped mode blocks even when given an OVERLAPPED, though its
  // record and event are still filled in.
  bool synchronous = !m_overlapped || overlapped == nullptr;

  std::vector<HANDLE> signals;
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!usable()) return FALSE;
  op->overlapped->Internal = ERROR_IO_PENDING;
  op->overlapped->InternalHigh = 0;
  auto now = Clock::now();
  if (op->kind == CommOp::Kind::Event) {
    // Only one event wait at a time, and none while the mask is empty.
    if (m_eventOp || m_mask == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    m_eventOp = op;
    progressEvent(op);
  } else {
    auto &queue = op->kind == CommOp::Kind::Read ? m_reads : m_writes;
    queue.push_back(op);
    // Only an operation that heads an empty queue is tried now; one behind others waits for the
    // I/O thread.
    if (queue.size() == 1) {
      op->firstAttempt = true;
      if (op->kind == CommOp::Kind::Read)
        progressRead(op, now);
      else
        progressWrite(op, now);
      op->firstAttempt = false;
    }
  }
  if (!op->finished) {
    // Lets the I/O thread poll for this operation and its deadline.
    wake();
    if (!synchronous) {
      SetLastError(ERROR_IO_PENDING);
      return FALSE;
    }
    m_done.wait(lock, [&] { return op->finished; });
  }
  takeSignals(signals);
  lock.unlock();
  deliverSignals(signals);
  if (transferred != nullptr) *transferred = op->kind == CommOp::Kind::Event ? 0 : op->done;
  if (op->status != ERROR_SUCCESS) {
    SetLastError(op->status);
    return FALSE;
  }
  return TRUE;
}

// Maps COMMTIMEOUTS onto the operation as it starts. Example: multiplier 10, constant 100, 20
// bytes: deadline in 300 ms. Interval MAXDWORD with both totals 0 returns what is waiting;
// interval and multiplier MAXDWORD wait up to the constant for a first byte.
BOOL CommFile::read(void *buffer, DWORD length, DWORD *transferred, OVERLAPPED *overlapped) {
  if (buffer == nullptr && length > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto op = std::make_shared<CommOp>(CommOp::Kind::Read);
  op->readBuffer = static_cast<BYTE *>(buffer);
  op->length = length;
  COMMTIMEOUTS t;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    t = m_timeouts;
  }
  auto now = Clock::now();
  if (t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
    op->returnAtOnce = true;
  } else if (t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == kMaxDword) {
    op->returnOnFirstByte = true;
    op->hasDeadline = true;
    op->deadline = now + std::chrono::milliseconds(t.ReadTotalTimeoutConstant);
  } else {
    // Computed in 64 bits, so the multiplier times the length cannot overflow.
    unsigned long long total =
        static_cast<unsigned long long>(t.ReadTotalTimeoutMultiplier) * length + t.ReadTotalTimeoutConstant;
    if (total > 0) {
      op->hasDeadline = true;
      op->deadline = now + std::chrono::milliseconds(total);
    }
    if (t.ReadIntervalTimeout != kMaxDword) op->intervalMs = t.ReadIntervalTimeout;
  }
  return submit(op, transferred, overlapped);
}

BOOL CommFile::write(const void *buffer, DWORD length, DWORD *transferred, OVERLAPPED *overlapped) {
  if (buffer == nullptr && length > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto op = std::make_shared<CommOp>(CommOp::Kind::Write);
  op->writeBuffer = static_cast<const BYTE *>(buffer);
  op->length = length;
  COMMTIMEOUTS t;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    t = m_timeouts;
  }
  // Multiplier per byte plus constant, in 64 bits; both 0 means the write has no time-out.
  unsigned long long total =
      static_cast<unsigned long long>(t.WriteTotalTimeoutMultiplier) * length + t.WriteTotalTimeoutConstant;
  if (total > 0) {
    op->hasDeadline = true;
    op->deadline = Clock::now() + std::chrono::milliseconds(total);
  }
  return submit(op, transferred, overlapped);
}

BOOL CommFile::waitEvent(DWORD *events, OVERLAPPED *overlapped) {
  if (events == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto op = std::make_shared<CommOp>(CommOp::Kind::Event);
  // Written when the wait finishes, for an overlapped call possibly later, so the caller's
  // variable must stay valid until then.
  op->eventsOut = events;
  *events = 0;
  return submit(op, nullptr, overlapped);
}

// With wait it blocks until an operation still using this OVERLAPPED finishes; without wait such
// an operation gives ERROR_IO_INCOMPLETE. The result is then read from Internal and InternalHigh,
// as finish stored them.
BOOL CommFile::overlappedResult(OVERLAPPED *overlapped, DWORD *transferred, BOOL wait) {
  if (overlapped == nullptr || transferred == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  OpPtr pending;
  for (const auto *queue : {&m_reads, &m_writes}) {
    for (const OpPtr &op : *queue) {
      if (op->overlapped == overlapped) pending = op;
    }
  }
  if (m_eventOp && m_eventOp->overlapped == overlapped) pending = m_eventOp;
  if (pending) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    m_done.wait(lock, [&] { return pending->finished; });
  }
  DWORD status = static_cast<DWORD>(overlapped->Internal);
  *transferred = static_cast<DWORD>(overlapped->InternalHigh);
  if (status == ERROR_IO_PENDING) {
    // A record that no operation of this device owns can never complete.
    SetLastError(ERROR_IO_INCOMPLETE);
    return FALSE;
  }
  if (status != ERROR_SUCCESS) {
    SetLastError(status);
    return FALSE;
  }
  return TRUE;
}

// Succeeds on an open handle even with nothing to cancel; the wake makes the I/O thread stop
// polling for the aborted operations.
BOOL CommFile::cancel() {
  std::vector<HANDLE> signals;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_closed) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Only the calling thread's operations, as on Win32: a writer giving up on its write must
    // not end the read another thread is waiting in.
    failAll(ERROR_OPERATION_ABORTED, true);
    takeSignals(signals);
  }
  wake();
  deliverSignals(signals);
  return TRUE;
}

// The new mask applies to the next WaitCommEvent.
BOOL CommFile::setMask(DWORD mask) {
  std::vector<HANDLE> signals;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!usable()) return FALSE;
    m_mask = mask;
    // A pending wait ends with no events when the mask changes.
    if (m_eventOp) {
      m_eventOp->events = 0;
      finish(m_eventOp, ERROR_SUCCESS);
    }
    takeSignals(signals);
  }
  wake();
  deliverSignals(signals);
  return TRUE;
}

BOOL CommFile::getMask(DWORD *mask) {
  if (mask == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!usable()) return FALSE;
  *mask = m_mask;
  return TRUE;
}

// A zero-time poll detects a hang-up before the queue sizes are asked for. A hang-up marks the
// device gone, and the events of the operations it fails are set before returning.
BOOL CommFile::clearError(DWORD *errors, COMSTAT *status) {
  std::vector<HANDLE> signals;
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!usable()) return FALSE;
  pollfd probe = {m_fd, 0, 0};
  int inQueue = 0, outQueue = 0;
  DWORD error = ERROR_SUCCESS;
  if (::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    error = ERROR_DEVICE_NOT_CONNECTED;
  } else if (::ioctl(m_fd, FIONREAD, &inQueue) != 0 || ::ioctl(m_fd, TIOCOUTQ, &outQueue) != 0) {
    error = ErrorFromErrno(errno);
  }
  if (error != ERROR_SUCCESS) {
    if (error == ERROR_DEVICE_NOT_CONNECTED) markGone();
    takeSignals(signals);
    lock.unlock();
    deliverSignals(signals);
    SetLastError(error);
    return FALSE;
  }
  // Line errors (parity, framing, overrun) are not reported by the tty layer per read.
  if (errors != nullptr) *errors = 0;
  if (status != nullptr) {
    status->fFlags = 0;
    // A negative count from the driver is reported as 0.
    status->cbInQue = inQueue > 0 ? static_cast<DWORD>(inQueue) : 0;
    status->cbOutQue = outQueue > 0 ? static_cast<DWORD>(outQueue) : 0;
  }
  return TRUE;
}

}  // namespace win32impl
