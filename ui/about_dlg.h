// CAboutDlg: the About box, opened from the main window's system menu. Shows the program's title,
// the version of the firmware it carries, and a web site address that opens in the browser.
#pragma once
#include <cstdint>

#include "framework/gui/framework.h"

class CAboutDlg : public CDialogEx {
 public:
  CAboutDlg();
  ~CAboutDlg() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange(CDataExchange *exchange) override;
  BOOL OnInitDialog() override;

 protected:
  DECLARE_MESSAGE_MAP()

  HBRUSH OnCtlColor(CDC *dc, CWnd *window, UINT ctlColor);
  void OnDestroy();
  void OnActivate(UINT state, CWnd *other, BOOL minimized);

 private:
  CEdit m_edtVersion;
  // Replaced on every colour request; the previous one is deleted then.
  CBrush *m_pBkBrush;
  CFont m_fontLink;
  CFont m_fontText;
  CFont m_fontTitle;
  uint32_t m_nImageVersion = 0;
  uint32_t m_nImageAppType = 0;
};
