// CDialog: a dialog from its template, run modally by the backend; dialog data exchange.
#include "framework/gui/dialog.h"

#include "framework/gui/app.h"
#include "framework/gui/backend.h"
#include "win32/resources.h"

CDialog::CDialog(UINT templateId, CWnd *parent)
    : m_nIDHelp(templateId), m_nIDTemplate(templateId), m_pParentWnd(parent) {}

INT_PTR CDialog::DoModal() {
  const auto *dialogTemplate = static_cast<const DialogTemplate *>(Win32FindResource(RT_DIALOG, m_nIDTemplate));
  // Returns -1 when the template resource is missing or when this object already has a window, so
  // a dialog already on screen is not run a second time.
  if (dialogTemplate == nullptr || m_hWnd != nullptr) return -1;
  HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  CWinApp *application = AfxGetApp();
  // The comparison with this keeps a dialog that is itself the main window from becoming its own
  // owner.
  if (owner == nullptr && application != nullptr && application->m_pMainWnd != nullptr &&
      application->m_pMainWnd != this) {
    owner = application->m_pMainWnd->m_hWnd;  // an owner-less dialog belongs to the main window
  }
  // Clears what an earlier run left behind, so one CDialog object can be run again; RunModal, a
  // friend, starts from these fresh values.
  m_nModalResult = -1;
  m_bInModalLoop = false;
  m_bEnded = false;
  return afx::RunModal(*this, *dialogTemplate, owner);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // When UpdateData(TRUE) fails, the dialog stays open so the fields can be corrected.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Only records the result and wakes the waiting loops; the window is not destroyed here. The modal
// loop run by DoModal is the one that notices m_bEnded.
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  m_bEnded = true;
  afx::WakeLoops();
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Window texts pass through AfxTranslateWindowTexts before any handler sees them. A message-map
  // entry for WM_INITDIALOG replaces OnInitDialog; otherwise OnInitDialog's BOOL becomes the
  // message result.
  if (message == WM_INITDIALOG) {
    AfxTranslateWindowTexts(m_hWnd);
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result)) return result;
    return OnInitDialog();
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  // Reached only when the message map did not take the command, and OK and Cancel respond only to
  // clicks, not to other notifications.
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
  }
}

BOOL CDialog::PreTranslateMessage(MSG *message) {
  // WM_KEYDOWN through WM_SYSCHAR are the consecutive key and character messages, and those go to
  // the dialog-key handling. Any other message is left for normal dispatch.
  if (message->message >= WM_KEYDOWN && message->message <= WM_SYSCHAR) return IsDialogMessage(message);
  return FALSE;
}

void DDX_Control(CDataExchange *exchange, int id, CWnd &control) {
  // A control that already has a window is skipped, so every UpdateData call after the first
  // leaves it subclassed only once.
  if (exchange == nullptr || exchange->m_pDlgWnd == nullptr || control.m_hWnd != nullptr) return;
  control.SubclassDlgItem(static_cast<UINT>(id), exchange->m_pDlgWnd);
}

void DDX_Text(CDataExchange *exchange, int id, CString &value) {
  if (exchange == nullptr || exchange->m_pDlgWnd == nullptr) return;
  HWND control = ::GetDlgItem(exchange->m_pDlgWnd->m_hWnd, id);
  if (control == nullptr) return;
  // With TRUE, the control's text is copied into value; with FALSE, value is shown in the control
  // through AfxShownText.
  if (exchange->m_bSaveAndValidate) {
    CWnd::FromHandle(control)->GetWindowText(value);
  } else {
    ::SetWindowTextA(control, AfxShownText(value).c_str());
  }
}
