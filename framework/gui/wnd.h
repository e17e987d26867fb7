// CWnd: a C++ object attached to a window handle. Messages reach it through its class's message
// map; what the map does not handle goes to the window's default procedure.
#pragma once
#include "framework/cstring.h"
#include "framework/gui/gdi.h"
#include "framework/gui/message_map.h"
#include "framework/gui/shown_text.h"
#include "win32/window.h"

class CDataExchange;

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)

 public:
  CWnd() = default;
  CWnd(const CWnd &) = delete;
  CWnd &operator=(const CWnd &) = delete;
  ~CWnd() override;  // detaches; the window itself belongs to whoever created it

  // The attached object, or a temporary wrapper: use it only while the current message is handled.
  static CWnd *FromHandle(HWND window);
  // The attached object only.
  static CWnd *FromHandlePermanent(HWND window);
  BOOL Attach(HWND window);
  HWND Detach();
  // Attaches and routes the window's messages through the framework's procedure.
  BOOL SubclassWindow(HWND window);
  BOOL SubclassDlgItem(UINT id, CWnd *parent);
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }  // NOLINT

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL PreTranslateMessage(MSG *message);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void DoDataExchange(CDataExchange *exchange);
  virtual BOOL DestroyWindow();
  // Moves data between the controls and the members (TRUE: controls to members).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  // Default processing of the message being handled.
  LRESULT Default();

  CWnd *GetDlgItem(int id) const;
  CWnd *GetParent() const;
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  void SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, AfxShownText(text).c_str()); }
  int GetWindowText(LPSTR buffer, int size) const { return ::GetWindowTextA(m_hWnd, buffer, size); }
  void GetWindowText(CString &text) const;
  void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemTextA(m_hWnd, id, AfxShownText(text).c_str()); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC function) { return ::SetTimer(m_hWnd, id, elapse, function); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  BOOL RedrawWindow(LPCRECT rect = nullptr, HRGN region = nullptr, UINT flags = RDW_INVALIDATE | RDW_ALLCHILDREN) {
    return ::RedrawWindow(m_hWnd, rect, region, flags);
  }
  BOOL SetWindowPos(const CWnd *insertAfter, int x, int y, int width, int height, UINT flags);
  void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
  CMenu *GetSystemMenu(BOOL revert) const;
  HICON SetIcon(HICON icon, BOOL bigIcon);
  void SetFont(CFont *font, BOOL redraw = TRUE);
  CWnd *SetFocus();
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
  }

  // Offers the message to PreTranslateMessage of the window it is for and of each parent, up to
  // and including `stop`; TRUE when one of them consumed it.
  static BOOL WalkPreTranslateTree(HWND stop, MSG *message);

  static const CWnd wndTop;
  HWND m_hWnd = nullptr;

 protected:
  // Dispatch through the message map; FALSE when no entry handled the message.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
  virtual void PostNcDestroy() {}

  // The handlers' default behaviour: the window's default procedure.
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnTimer(UINT_PTR id);
  HBRUSH OnCtlColor(CDC *dc, CWnd *window, UINT ctlColor);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  void OnActivate(UINT state, CWnd *other, BOOL minimized);
  void OnChar(UINT character, UINT repeatCount, UINT flags);
  void OnKeyDown(UINT key, UINT repeatCount, UINT flags);

  DECLARE_MESSAGE_MAP()

 private:
  friend LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// The procedure of every window class the framework registers.
LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
