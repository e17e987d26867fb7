// CDataList: the list box that collects the lines logged to the list, with keyboard selection,
// copy and cut of its lines.
#pragma once
#include "framework/gui/framework.h"

class CDataList : public CListBox {
  DECLARE_DYNAMIC(CDataList)

 public:
  CDataList() = default;
  ~CDataList() override = default;

 protected:
  DECLARE_MESSAGE_MAP()

  void OnChar(UINT character, UINT repeatCount, UINT flags);
  void OnKeyDown(UINT key, UINT repeatCount, UINT flags);
  // Both return 0, as the list box's own handlers do.
  LRESULT OnCut(WPARAM wParam, LPARAM lParam);
  LRESULT OnCopy(WPARAM wParam, LPARAM lParam);

 private:
  void CopySelectionToClipboard();
};
