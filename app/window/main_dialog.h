// CDUDido2DivuvFirmwareUpdateDlg: the program's only window. Shows the attached key's port and
// versions and a coloured status line, passes "Start Update" to the update worker and shows the
// outcome the worker reports. It holds no update logic of its own.
#pragma once
#include "app/key_view.h"
#include "app/window/update_progress_bar.h"
#include "app/window/update_reason_line.h"
#include "framework/gui/framework.h"
#include "ui/data_list.h"

// Commands this dialog adds to its system menu (the low four bits are the system's).
#define IDM_ABOUTBOX 0x0010
#define IDM_OPENLOGDIR 0x0020

class CDUDido2DivuvFirmwareUpdateDlg : public CDialogEx {
 public:
  explicit CDUDido2DivuvFirmwareUpdateDlg(CWnd *parent = nullptr);
  ~CDUDido2DivuvFirmwareUpdateDlg() override;
  void DoDataExchange(CDataExchange *exchange) override;
  BOOL PreTranslateMessage(MSG *message) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  // Between a start request the worker took and the outcome of its run.
  bool IsUpdating() const { return m_bUpdating; }

 protected:
  DECLARE_MESSAGE_MAP()

  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnTimer(UINT_PTR id);
  HBRUSH OnCtlColor(CDC *dc, CWnd *window, UINT ctlColor);
  void OnDestroy();
  void OnStartUpdate();
  LRESULT OnUpdateDone(WPARAM wParam, LPARAM lParam);
  // WM_UPDATE_FAILED and WM_KEY_ALREADY_UPDATED, told apart by lParam.
  LRESULT OnUpdateFailed(WPARAM wParam, LPARAM lParam);
  LRESULT OnLogLine(WPARAM wParam, LPARAM lParam);
  LRESULT OnUpdatePhase(WPARAM wParam, LPARAM lParam);
  // The list is hidden, so the status line says it when no key is shown (ShowKeySituation).
  LRESULT OnLogFileFailed(WPARAM wParam, LPARAM lParam);
  void OnActivate(UINT state, CWnd *other, BOOL minimized);
  // FALSE while an update runs: the session must not end under a key being written.
  BOOL OnQueryEndSession();

  // The published bootloader and firmware texts, and the status when one is given.
  void ShowKeyTexts(const KeyView &key, const char *statusText);
  // Back to a blank status in normal colours; the key's fields blanked too when asked.
  void ClearKeyTexts(bool clearKeyFields);

 private:
  void ShowKeySituation(const KeyView &key);
  void SetStartButton(const char *text, BOOL enable);
  void EnableExitButton(BOOL enable);
  // The run's outcome, or a request the worker refused: the bar ends and hides.
  void FinishProgress();

  HICON m_hIcon;
  // The key's count and probe failure that the window shows.
  KeyViewShown m_shownKey;
  bool m_bUpdating;
  CButton m_btnExit;
  CButton m_btnStartUpdate;
  CString m_strConnection;
  CDataList m_lstLog;
  CEdit m_edtStatus;
  CEdit m_edtKeyFirmware;
  CEdit m_edtKeyBootloader;
  CBrush *m_pCtlBrush;
  int m_nStatusColor;
  int m_nImageVersion = 0;
  int m_nImageAppType = 0;
  bool m_bFirmwareAlert = false;
  CStatic m_stcImageVersion;
  UpdateProgressBar m_progress;
  UpdateReasonLine m_reasonLine;
  // The log file's failure waits for a moment no key is shown, is shown then, and has been said
  // once a key's situation replaced it.
  enum class LogNotice { None, Waiting, Shown, Said };
  LogNotice m_logNotice = LogNotice::None;
  CString m_strLogNotice;
};
