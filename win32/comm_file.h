// Internal to win32/: one open serial device. Reads and writes that cannot finish at once are
// queued and completed by the object's I/O thread, which polls the descriptor together with an
// eventfd (so cancel and close wake it) and stores each result in the caller's OVERLAPPED.
#pragma once
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "win32/comm.h"
#include "win32/handle_table.h"

namespace win32impl {

struct CommOp;

class CommFile : public KernelObject {
 public:
  // Takes over fd (already exclusive and in raw mode); saved is restored at close.
  CommFile(int fd, const termios &saved, bool overlapped);
  ~CommFile() override;
  ObjectKind kind() const override { return ObjectKind::CommFile; }
  void onClose() override;
  bool start();  // the I/O thread; false when it cannot run

  // Each returns TRUE or FALSE with the last error set, as the Win32 call of the same job.
  BOOL read(void *buffer, DWORD length, DWORD *transferred, OVERLAPPED *overlapped);
  BOOL write(const void *buffer, DWORD length, DWORD *transferred, OVERLAPPED *overlapped);
  BOOL waitEvent(DWORD *events, OVERLAPPED *overlapped);
  BOOL overlappedResult(OVERLAPPED *overlapped, DWORD *transferred, BOOL wait);
  BOOL cancel();
  BOOL setMask(DWORD mask);
  BOOL getMask(DWORD *mask);
  BOOL clearError(DWORD *errors, COMSTAT *status);
  BOOL getState(DCB *dcb);
  BOOL setState(const DCB *dcb);
  BOOL getTimeouts(COMMTIMEOUTS *timeouts);
  BOOL setTimeouts(const COMMTIMEOUTS *timeouts);

 private:
  using Clock = std::chrono::steady_clock;
  using OpPtr = std::shared_ptr<CommOp>;

  BOOL submit(const OpPtr &op, DWORD *transferred, OVERLAPPED *overlapped);
  // The following run under mutex_. Each progress call finishes its op when it can.
  void progressRead(const OpPtr &op, Clock::time_point now);
  void progressWrite(const OpPtr &op, Clock::time_point now);
  void progressEvent(const OpPtr &op);
  void progressAll(Clock::time_point now, bool hangUp);
  void finish(OpPtr op, DWORD status);  // by value: callers may pass eventOp_ itself
  void failAll(DWORD status, bool onlyCallingThread);
  void markGone();
  bool usable();  // sets the last error when not
  int pollTimeoutMs(Clock::time_point now) const;
  void wake();
  void ioThread();
  void flushSignals(std::vector<HANDLE> &signals);
  void releaseDevice();

  const int fd_;
  termios saved_;
  const bool overlapped_;
  int wakeFd_ = -1;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable done_;
  bool closed_ = false;
  bool stopping_ = false;
  bool gone_ = false;
  bool released_ = false;
  std::deque<OpPtr> reads_, writes_;
  OpPtr eventOp_;
  // Events of finished ops, set once mutex_ is released (setting one takes the kernel's locks),
  // and those taken out for setting but not set yet.
  std::vector<HANDLE> toSignal_;
  std::multiset<HANDLE> inFlight_;
  void takeSignals(std::vector<HANDLE> &signals);  // with mutex_ held
  void deliverSignals(std::vector<HANDLE> &signals);  // without it
  bool signalPending(HANDLE event) const;  // with mutex_ held
  DCB dcb_{};
  COMMTIMEOUTS timeouts_{};
  DWORD mask_ = 0;
  bool rxArrived_ = false;  // bytes came in since the last EV_RXCHAR was reported
};

// The DCB that termios settings stand for; fields termios cannot hold come from base.
void DcbFromTermios(const termios &settings, const DCB &base, DCB *dcb);
// The termios settings a DCB asks for; false (ERROR_INVALID_PARAMETER) for impossible values.
bool TermiosFromDcb(const DCB &dcb, termios *settings);

}  // namespace win32impl
