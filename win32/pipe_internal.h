// Internal to win32/: the ends of anonymous pipes, for the file calls and for starting processes.
#pragma once
#include "win32/handle_table.h"

namespace win32impl {

class PipeEnd : public KernelObject {
 public:
  PipeEnd(int fd, bool readEnd) : m_fd(fd), m_readEnd(readEnd) {}
  // The descriptor is closed with the last reference, not at CloseHandle: a read or write that
  // another thread has in progress keeps it, so its number cannot be reused under that call.
  ~PipeEnd() override;
  ObjectKind kind() const override { return ObjectKind::Pipe; }
  int fd() const { return m_fd; }

  // As ReadFile and WriteFile, synchronous only; no lock is held while they wait.
  BOOL read(void *buffer, DWORD length, DWORD *transferred, OVERLAPPED *overlapped);
  BOOL write(const void *buffer, DWORD length, DWORD *transferred, OVERLAPPED *overlapped);

 private:
  const int m_fd;
  const bool m_readEnd;
};

}  // namespace win32impl
