// The framework's GDI wrappers: brushes, fonts, device contexts, menus and rectangles.
#pragma once
#include "framework/gui/shown_text.h"
#include "win32/gdi.h"
#include "win32/menu.h"
#include "win32/window.h"

class CWnd;

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  operator LPRECT() { return this; }         // NOLINT: passed where a RECT pointer is wanted
  operator LPCRECT() const { return this; }  // NOLINT
};

class CGdiObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject &) = delete;
  CGdiObject &operator=(const CGdiObject &) = delete;
  virtual ~CGdiObject();  // deletes the object it still holds
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }

  HGDIOBJ m_hObject = nullptr;
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color);
  BOOL CreateSolidBrush(COLORREF color);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }  // NOLINT
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCSTR faceName);
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
};

class CDC {
 public:
  CDC() = default;
  virtual ~CDC() = default;
  // A wrapper for a device context someone else owns; lives until the current message ends.
  static CDC *FromHandle(HDC dc);
  HDC GetSafeHdc() const { return m_hDC; }
  COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
  COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

  HDC m_hDC = nullptr;
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd *window);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 private:
  HWND m_hWnd;
};

class CMenu {
 public:
  // A wrapper for a menu someone else owns (the system menu).
  static CMenu *FromHandle(HMENU menu);
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr) {
    if (text == nullptr || (flags & MF_SEPARATOR) != 0) return ::AppendMenuA(m_hMenu, flags, id, text);
    return ::AppendMenuA(m_hMenu, flags, id, AfxShownText(text).c_str());
  }
  HMENU GetSafeHmenu() const { return m_hMenu; }

  HMENU m_hMenu = nullptr;
};
