// The framework's file classes: CFile for bytes, CStdioFile for text (text mode writes "\n" as
// "\r\n"). Sharing is enforced between processes and threads of ours through a file lock:
// an open that denies writing fails while another holder writes, and the reverse.
#pragma once
#include "win32/types.h"

typedef unsigned long long ULONGLONG;

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  CFile(const CFile &) = delete;
  CFile &operator=(const CFile &) = delete;
  virtual ~CFile();

  // FALSE with the reason in GetLastError (ERROR_SHARING_VIOLATION when the sharing forbids it).
  virtual BOOL Open(LPCSTR fileName, UINT openFlags);
  virtual void Close();
  virtual UINT Read(void *buffer, UINT count);
  // The whole block is handed to the system in one piece, or nothing of it on failure
  // (GetLastError tells); FALSE then.
  virtual BOOL Write(const void *buffer, UINT count);
  ULONGLONG SeekToEnd();
  ULONGLONG SeekToBegin();
  ULONGLONG GetLength() const;
  bool IsOpen() const { return m_fd >= 0; }

 protected:
  BOOL WriteRaw(const void *buffer, size_t count);
  int m_fd = -1;
  bool m_bText = false;
};

class CStdioFile : public CFile {
 public:
  CStdioFile() = default;
  // Neither type flag means text, as the framework's default translation mode is.
  BOOL Open(LPCSTR fileName, UINT openFlags) override;
  BOOL Write(const void *buffer, UINT count) override;
  BOOL WriteString(LPCSTR text);
  // One line into `buffer` (at most max - 1 characters, its line feed kept, "\r\n" read as "\n"
  // in text mode); null at the end of the file.
  LPSTR ReadString(LPSTR buffer, UINT max);
};
