/*
 * CFile holds one descriptor from framework_host::OpenShared, -1 when closed, whose lock carries
 * the sharing mode until Close. Every write goes through WriteRaw, which finishes partial writes
 * and cuts back what it wrote when one fails. CStdioFile adds text mode. Its Open sets m_bText
 * unless typeBinary is given. Its Write turns each "\n" into "\r\n" before WriteRaw, and
 * ReadString turns "\r\n" back into "\n".
 */
#include "framework/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "framework/file_host.h"
#include "win32/kernel.h"

CFile::~CFile() { CFile::Close(); }

BOOL CFile::Open(LPCSTR fileName, UINT openFlags) {
  // Closing first releases a previous descriptor, and its lock, before the new open is tried.
  Close();
  if (fileName == nullptr || fileName[0] == '\0') {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  int fd = framework_host::OpenShared(fileName, openFlags);
  if (fd < 0) return FALSE;
  // modeRead is 0, so having no write bit means reading only.
  bool readOnly = (openFlags & (modeWrite | modeReadWrite)) == 0;
  // Truncated only once the sharing check passed, so a file another holder writes stays whole.
  if ((openFlags & modeCreate) != 0 && (openFlags & modeNoTruncate) == 0 && !readOnly && ftruncate(fd, 0) != 0) {
    int error = errno;
    close(fd);
    framework_host::SetLastErrorFromErrno(error);
    return FALSE;
  }
  m_fd = fd;
  // Reset here for a plain CFile; CStdioFile::Open sets it after this returns.
  m_bText = false;
  return TRUE;
}

void CFile::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

UINT CFile::Read(void *buffer, UINT count) {
  if (m_fd < 0 || buffer == nullptr) return 0;
  for (;;) {
    ssize_t got = read(m_fd, buffer, count);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      framework_host::SetLastErrorFromErrno(errno);
      return 0;
    }
    // 0 stands for both end of file and failure; only failure sets the last error.
    return static_cast<UINT>(got);
  }
}

BOOL CFile::WriteRaw(const void *buffer, size_t count) {
  if (m_fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const char *bytes = static_cast<const char *>(buffer);
  // Recorded so a failed write can be cut back to it; when lseek fails (-1), nothing is cut back.
  off_t start = lseek(m_fd, 0, SEEK_CUR);
  size_t done = 0;
  // write may take fewer bytes than asked; the loop continues from done until all count bytes are
  // written.
  while (done < count) {
    ssize_t wrote = write(m_fd, bytes + done, count - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) {
      int error = errno;
      // A full disk may take part of the block: take it back, so no half line stays behind.
      if (done > 0 && start >= 0 && ftruncate(m_fd, start) == 0) lseek(m_fd, start, SEEK_SET);
      framework_host::SetLastErrorFromErrno(error);
      return FALSE;
    }
    done += static_cast<size_t>(wrote);
  }
  return TRUE;
}

BOOL CFile::Write(const void *buffer, UINT count) {
  if (buffer == nullptr && count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WriteRaw(buffer, count);
}

ULONGLONG CFile::SeekToEnd() {
  if (m_fd < 0) return 0;
  off_t position = lseek(m_fd, 0, SEEK_END);
  return position < 0 ? 0 : static_cast<ULONGLONG>(position);
}

ULONGLONG CFile::SeekToBegin() {
  if (m_fd < 0) return 0;
  off_t position = lseek(m_fd, 0, SEEK_SET);
  return position < 0 ? 0 : static_cast<ULONGLONG>(position);
}

ULONGLONG CFile::GetLength() const {
  struct stat info;
  if (m_fd < 0 || fstat(m_fd, &info) != 0) return 0;
  return static_cast<ULONGLONG>(info.st_size);
}

BOOL CStdioFile::Open(LPCSTR fileName, UINT openFlags) {
  if (!CFile::Open(fileName, openFlags)) return FALSE;
  m_bText = (openFlags & typeBinary) == 0;
  return TRUE;
}

BOOL CStdioFile::Write(const void *buffer, UINT count) {
  if (buffer == nullptr && count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!m_bText) return WriteRaw(buffer, count);
  const char *bytes = static_cast<const char *>(buffer);
  // Translated whole and written in one piece, so a line is never half on disk; short texts
  // (every log line) need no heap.
  char small[4096];
  std::string large;
  char *translated = small;
  // Each byte becomes at most two, so 2 * count bounds the result: "a\nb" (3 bytes) becomes
  // "a\r\nb" (4). Above 2048 input bytes the heap is used.
  if (static_cast<size_t>(count) * 2 > sizeof small) {
    try {
      large.resize(static_cast<size_t>(count) * 2);
    } catch (...) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    translated = large.data();
  }
  size_t length = 0;
  for (UINT i = 0; i < count; ++i) {
    if (bytes[i] == '\n') translated[length++] = '\r';
    translated[length++] = bytes[i];
  }
  return WriteRaw(translated, length);
}

BOOL CStdioFile::WriteString(LPCSTR text) {
  if (text == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Write(text, static_cast<UINT>(strlen(text)));
}

LPSTR CStdioFile::ReadString(LPSTR buffer, UINT max) {
  if (buffer == nullptr || max == 0 || m_fd < 0) return nullptr;
  UINT length = 0;
  bool any = false;
  while (length + 1 < max) {
    char c;
    ssize_t got = read(m_fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    any = true;
    // A "\r" not followed by "\n" is kept, and the byte read after it is put back by seeking one
    // back; a "\r" at the end of the file stays as it is.
    if (m_bText && c == '\r') {
      char next;
      ssize_t more = read(m_fd, &next, 1);
      if (more == 1 && next == '\n') {
        c = '\n';
      } else if (more == 1) {
        lseek(m_fd, -1, SEEK_CUR);
      }
    }
    buffer[length++] = c;
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  // Null only when not one byte was read; a last line without a line feed still comes back.
  return any ? buffer : nullptr;
}
