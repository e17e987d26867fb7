// CString: the framework's narrow text value. Grows as needed; Format and LoadString fill it.
#pragma once
#include <string>

#include "win32/types.h"

class CString {
 public:
  CString() = default;
  CString(LPCSTR text) : m_text(text != nullptr ? text : "") {}  // NOLINT: converts like the original
  CString(const CString &) = default;
  CString &operator=(const CString &) = default;
  CString &operator=(LPCSTR text) {
    m_text = text != nullptr ? text : "";
    return *this;
  }
  CString &operator+=(LPCSTR text) {
    if (text != nullptr) m_text += text;
    return *this;
  }
  CString &operator+=(const CString &text) {
    m_text += text.m_text;
    return *this;
  }
  operator LPCSTR() const { return m_text.c_str(); }  // NOLINT: used wherever a text is passed
  LPCSTR GetString() const { return m_text.c_str(); }
  int GetLength() const { return static_cast<int>(m_text.size()); }
  BOOL IsEmpty() const { return m_text.empty() ? TRUE : FALSE; }
  void Empty() { m_text.clear(); }
  void Format(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
  // The string table entry `id`; FALSE (and empty) when there is none.
  BOOL LoadString(UINT id);
  // A writable buffer of at least `minLength` characters; ReleaseBuffer takes its text back.
  LPSTR GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);
  bool operator==(LPCSTR other) const { return m_text == (other != nullptr ? other : ""); }
  bool operator!=(LPCSTR other) const { return !(*this == other); }

 private:
  std::string m_text;
};
