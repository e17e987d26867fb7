// CDialog and CDialogEx: dialogs built from the program's dialog templates, run modally; dialog
// data exchange between controls and members.
#pragma once
#include "framework/gui/controls.h"
#include "framework/gui/wnd.h"
#include "win32/resources.h"

class CDialog;
namespace afx {
INT_PTR RunModal(CDialog &dialog, const DialogTemplate &dialogTemplate, HWND owner);
}

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd *parent = nullptr);
  // Creates the dialog, runs it until EndDialog and destroys it. IDOK, IDCANCEL or the value
  // given to EndDialog; -1 when the dialog could not be created or shown.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);
  BOOL PreTranslateMessage(MSG *message) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  UINT m_nIDHelp;

 protected:
  // The dialog keys: Tab, Enter, Escape, Alt+mnemonics, Alt+Space, Alt+F4. TRUE when handled.
  BOOL IsDialogMessage(MSG *message);

  UINT m_nIDTemplate;
  CWnd *m_pParentWnd;
  int m_nModalResult = -1;
  bool m_bInModalLoop = false;
  bool m_bEnded = false;

 private:
  friend INT_PTR afx::RunModal(CDialog &dialog, const DialogTemplate &dialogTemplate, HWND owner);
};

class CDialogEx : public CDialog {
 public:
  explicit CDialogEx(UINT templateId, CWnd *parent = nullptr) : CDialog(templateId, parent) {}
};

class CDataExchange {
 public:
  CDataExchange(CWnd *dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd *m_pDlgWnd;
};

void DDX_Control(CDataExchange *exchange, int id, CWnd &control);
void DDX_Text(CDataExchange *exchange, int id, CString &value);
