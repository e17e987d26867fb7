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
  // The following run under m_mutex. Each progress call finishes its op when it can.
  void progressRead(const OpPtr &op, Clock::time_point now);
  void progressWrite(const OpPtr &op, Clock::time_point now);
  void progressEvent(const OpPtr &op);
  void progressAll(Clock::time_point now, bool hangUp);
  void finish(OpPtr op, DWORD status);  // by value: callers may pass m_eventOp itself
  void failAll(DWORD status, bool onlyCallingThread);
  void markGone();
  bool usable();  // sets the last error when not
  int pollTimeoutMs(Clock::time_point now) const;
  void wake();
  void ioThread();
  void flushSignals(std::vector<HANDLE> &signals);
  void releaseDevice();

  const int m_fd;
  termios m_saved;
  const bool m_overlapped;
  int m_wakeFd = -1;
  std::thread m_thread;

  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_closed = false;
  bool m_stopping = false;
  bool m_gone = false;
  bool m_released = false;
  std::deque<OpPtr> m_reads, m_writes;
  OpPtr m_eventOp;
  // Events of finished ops, set once m_mutex is released (setting one takes the kernel's locks),
  // and those taken out for setting but not set yet.
  std::vector<HANDLE> m_toSignal;
  std::multiset<HANDLE> m_inFlight;
  void takeSignals(std::vector<HANDLE> &signals);     // with m_mutex held
  void deliverSignals(std::vector<HANDLE> &signals);  // without it
  bool signalPending(HANDLE event) const;             // with m_mutex held
  DCB m_dcb{};
  COMMTIMEOUTS m_timeouts{};
  DWORD m_mask = 0;
  bool m_rxArrived = false;  // bytes came in since the last EV_RXCHAR was reported
};

// The DCB that termios settings stand for; fields termios cannot hold come from base.
void DcbFromTermios(const termios &settings, const DCB &base, DCB *dcb);
// The termios settings a DCB asks for; false (ERROR_INVALID_PARAMETER) for impossible values.
bool TermiosFromDcb(const DCB &dcb, termios *settings);

}  // namespace win32impl
