#include "ui/data_list.h"

#include <cstring>
#include <vector>

IMPLEMENT_DYNAMIC(CDataList, CListBox)

BEGIN_MESSAGE_MAP(CDataList, CListBox)
  ON_WM_CHAR()
  ON_WM_KEYDOWN()
  ON_MESSAGE(WM_CUT, &CDataList::OnCut)
  ON_MESSAGE(WM_COPY, &CDataList::OnCopy)
END_MESSAGE_MAP()

namespace {

bool ControlKeyDown() { return GetKeyState(VK_CONTROL) < 0; }

// The indices of the selected lines, ascending.
std::vector<int> SelectedIndices(const CListBox &list) {
  int count = list.GetSelCount();
  if (count <= 0) return {};
  std::vector<int> indices(static_cast<size_t>(count));
  int got = list.GetSelItems(count, indices.data());
  indices.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return indices;
}

}  // namespace

void CDataList::OnChar(UINT, UINT, UINT) {
  // Ctrl+letter arrives here as a control character too; it must not jump to a line.
  if (ControlKeyDown()) return;
  Default();
}

void CDataList::OnKeyDown(UINT key, UINT, UINT) {
  if (!ControlKeyDown()) {
    Default();
    return;
  }
  switch (key) {
    case 'A': {
      int caret = GetCaretIndex();
      for (int index = 0; index < GetCount(); ++index) SetSel(index, TRUE);
      SetCaretIndex(caret, TRUE);
      break;
    }
    case 'C': SendMessage(WM_COPY); break;
    case 'X': SendMessage(WM_CUT); break;
    default:
      // No other Ctrl combination is a command here; swallowing it leaves caret and selection alone.
      return;
  }
  Default();
}

void CDataList::CopySelectionToClipboard() {
  CString text;
  for (int index : SelectedIndices(*this)) {
    CString line;
    GetText(index, line);
    text += line;
    text += "\r\n";
  }
  if (!OpenClipboard(m_hWnd)) return;
  EmptyClipboard();
  size_t size = static_cast<size_t>(text.GetLength()) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_DDESHARE, size);
  if (block != nullptr) {
    void *memory = GlobalLock(block);
    if (memory != nullptr) {
      memcpy(memory, text.GetString(), size);
      GlobalUnlock(block);
      // Once the clipboard has taken the block it is no longer ours to free.
      if (SetClipboardData(CF_TEXT, block) == nullptr) GlobalFree(block);
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
}

LRESULT CDataList::OnCopy(WPARAM, LPARAM) {
  CopySelectionToClipboard();
  return 0;
}

LRESULT CDataList::OnCut(WPARAM, LPARAM) {
  CopySelectionToClipboard();
  // Last to first, so the indices still to delete stay valid.
  std::vector<int> indices = SelectedIndices(*this);
  for (auto index = indices.rbegin(); index != indices.rend(); ++index) DeleteString(static_cast<UINT>(*index));
  return 0;
}
