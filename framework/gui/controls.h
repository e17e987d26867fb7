// The framework's control classes: thin wrappers that talk to their window by messages.
#pragma once
#include "framework/gui/wnd.h"

class CButton : public CWnd {};

class CEdit : public CWnd {};

class CStatic : public CWnd {
 public:
  HBITMAP SetBitmap(HBITMAP bitmap) {
    // Sends STM_SETIMAGE with IMAGE_BITMAP and returns the message's result, the bitmap the
    // control showed before, as an HBITMAP. Neither bitmap is deleted here.
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
};

// Each method is one SendMessage to the list box's own window, with the raw result cast to int.
// Error results such as LB_ERR (-1) therefore reach the caller unchanged, and nothing is cached on
// this side.
class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)

 public:
  int AddString(LPCSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
  int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
  // Copies up to maxItems selected indices into items, which must have room for that many. The
  // result is the number written; for example, 3 selected items with maxItems 2 gives 2.
  int GetSelItems(int maxItems, LPINT items) const {
    return static_cast<int>(
        SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(maxItems), reinterpret_cast<LPARAM>(items)));
  }
  int GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
  int SetSel(int index, BOOL select = TRUE) {
    // LB_SETSEL takes the flag in wParam and the index in lParam, the reverse of most list-box
    // messages. An index of -1 selects or clears every item.
    return static_cast<int>(SendMessage(LB_SETSEL, static_cast<WPARAM>(select), index));
  }
  // No buffer size is sent, so the buffer must hold GetTextLen(index) characters plus the
  // terminating null.
  int GetText(int index, LPSTR buffer) const {
    return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetText(int index, CString &text) const;
  int GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
  int GetCaretIndex() const { return static_cast<int>(SendMessage(LB_GETCARETINDEX)); }
  int SetCaretIndex(int index, BOOL scroll = TRUE) {
    return static_cast<int>(SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(index), scroll));
  }
};
