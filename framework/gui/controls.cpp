/*
 * Fills a CString with a list box item through its buffer, trimmed to the item's length; a
 * negative length empties it.
 */
#include "framework/gui/controls.h"

IMPLEMENT_DYNAMIC(CListBox, CWnd)

void CListBox::GetText(int index, CString &text) const {
  int length = GetTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  LPSTR buffer = text.GetBuffer(length + 1);
  GetText(index, buffer);
  text.ReleaseBuffer(length);
}
