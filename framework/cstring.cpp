/*
 * Implements CString's Format and LoadString, and the GetBuffer/ReleaseBuffer pair, through which
 * a caller writes into the string's own storage and then sets its length.
 */
#include "framework/cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "win32/resources.h"
#include "win32/window.h"

void CString::Format(LPCSTR format, ...) {
  if (format == nullptr) {
    m_text.clear();
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  // vsnprintf consumes a va_list, so the size is measured on a copy and the original is kept for
  // the real write.
  va_copy(copy, arguments);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) length = 0;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);
  // The extra byte only held vsnprintf's terminator; a failed measure (negative length) leaves the
  // text empty.
  text.resize(static_cast<size_t>(length));
  m_text.swap(text);
}

BOOL CString::LoadString(UINT id) {
  char buffer[4096];
  int length = ::LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof(buffer));
  m_text.assign(buffer, length > 0 ? static_cast<size_t>(length) : 0);
  return length > 0 ? TRUE : FALSE;
}

LPSTR CString::GetBuffer(int minLength) {
  if (minLength > 0 && m_text.size() < static_cast<size_t>(minLength)) m_text.resize(static_cast<size_t>(minLength));
  m_text.push_back('\0');  // room for the terminator the caller may write at the end
  m_text.pop_back();
  return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
  size_t length = newLength < 0 ? std::strlen(m_text.c_str()) : static_cast<size_t>(newLength);
  // Never grows: -1 cuts at the first NUL, so after GetBuffer(10) and writing "abc" the length is
  // 3.
  m_text.resize(std::min(length, m_text.size()));
}
