/*
 * The program's main dialog shows the version of the image built into the program, follows the key
 * situation the worker publishes, starts an update through the worker and shows the run's outcome.
 * OnInitDialog stores the window in g_hMainDlg, starts the logger with this window as the receiver
 * of its lines, and starts the worker. A 500 ms timer takes the published KeyView and lets
 * ShowKeySituation apply what changed. OnStartUpdate sets m_bUpdating and sends WM_START_UPDATE;
 * the outcome handlers clear it through FinishProgress. While m_bUpdating is set, the timer
 * changes nothing, and closing, session end and Escape are refused.
 */
#include "app/window/main_dialog.h"
#include "language/catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/key_situation.h"
#include "app/product_texts.h"
#include "app/program_start_log.h"
#include "app/published_values.h"
#include "app/sleep_hold.h"
#include "app/update_phase.h"
#include "app/update_worker.h"
#include "app/user_paths.h"
#include "key/firmware_image.h"
#include "key/versions.h"
#include "logging/logger.h"
#include "platform/path_utils.h"
#include "resources/resource_ids.h"
#include "ui/about_dlg.h"

namespace {

// Timer ids tell the key check and the progress creep apart in OnTimer; any other id goes to the
// base class.
constexpr UINT_PTR kKeyCheckTimer = 1;
constexpr UINT kKeyCheckPeriodMs = 500;
// The progress bar creeps this often while a run goes: at most 10 updates a second.
constexpr UINT_PTR kProgressTimer = 2;
constexpr UINT kProgressPeriodMs = 100;
// Size of the status and title buffers; snprintf cuts longer texts to fit.
constexpr int kTextSize = 1000;
constexpr int kFolderSize = 1000;
// No published count has been shown (yet, or again).

constexpr const char *kBlankKeyText = "   ";
constexpr const char *kBlankStatus = " ";
constexpr const char *kExitCaption = N_("E&xit");
constexpr const char *kNotReady = N_("Not Ready");
constexpr const char *kEngineNotReady = N_("Update engine is not ready");

// Colours for OnCtlColor: green and white for STATUS_OK, dark red and white for STATUS_ERROR, red
// and white for the firmware field while m_bFirmwareAlert is set.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kDarkRed = RGB(150, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
// Colour of the brush the dialog starts with; the first OnCtlColor for the status or firmware
// field replaces it.
constexpr COLORREF kStartBrushColor = RGB(128, 0, 0);

}  // namespace

// WM_KEY_ALREADY_UPDATED shares OnUpdateFailed, which tells the two apart by lParam, because
// SendToMainDialog puts the message number there.
BEGIN_MESSAGE_MAP(CDUDido2DivuvFirmwareUpdateDlg, CDialogEx)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_TIMER()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
  ON_WM_QUERYENDSESSION()
  ON_BN_CLICKED(IDC_START_UPDATE, &CDUDido2DivuvFirmwareUpdateDlg::OnStartUpdate)
  ON_MESSAGE(WM_UPDATE_DONE, &CDUDido2DivuvFirmwareUpdateDlg::OnUpdateDone)
  ON_MESSAGE(WM_UPDATE_FAILED, &CDUDido2DivuvFirmwareUpdateDlg::OnUpdateFailed)
  ON_MESSAGE(WM_KEY_ALREADY_UPDATED, &CDUDido2DivuvFirmwareUpdateDlg::OnUpdateFailed)
  ON_MESSAGE(WM_LOG_LINE, &CDUDido2DivuvFirmwareUpdateDlg::OnLogLine)
  ON_MESSAGE(WM_UPDATE_PHASE, &CDUDido2DivuvFirmwareUpdateDlg::OnUpdatePhase)
  ON_MESSAGE(WM_LOG_FILE_FAILED, &CDUDido2DivuvFirmwareUpdateDlg::OnLogFileFailed)
  ON_WM_ACTIVATE()
END_MESSAGE_MAP()

CDUDido2DivuvFirmwareUpdateDlg::CDUDido2DivuvFirmwareUpdateDlg(CWnd *parent)
    : CDialogEx(IDD_MAIN_DIALOG, parent),
      // From the resources directly, so the dialog also comes up without an application object.
      m_hIcon(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDR_MAINFRAME))),
      m_bUpdating(false),
      m_pCtlBrush(new (std::nothrow) CBrush(kStartBrushColor)),
      m_nStatusColor(STATUS_NORMAL) {}

// Null once the window was destroyed; still set when the dialog never came up.
CDUDido2DivuvFirmwareUpdateDlg::~CDUDido2DivuvFirmwareUpdateDlg() { delete m_pCtlBrush; }

// m_strConnection is bound as text, not as a control, so it reaches the screen only through
// UpdateData(FALSE); that is why the code calls it after setting the string.
void CDUDido2DivuvFirmwareUpdateDlg::DoDataExchange(CDataExchange *exchange) {
  CDialogEx::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_START_UPDATE, m_btnStartUpdate);
  DDX_Control(exchange, IDOK, m_btnExit);
  DDX_Text(exchange, IDC_CONNECTION, m_strConnection);
  DDX_Control(exchange, IDC_LOG_LIST, m_lstLog);
  DDX_Control(exchange, IDC_STATUS, m_edtStatus);
  DDX_Control(exchange, IDC_KEY_FIRMWARE, m_edtKeyFirmware);
  DDX_Control(exchange, IDC_KEY_BOOTLOADER, m_edtKeyBootloader);
  DDX_Control(exchange, IDC_IMAGE_VERSION, m_stcImageVersion);
}

BOOL CDUDido2DivuvFirmwareUpdateDlg::OnInitDialog() {
  uint32_t appType = 0, version = 0;
  // The image's type and version are read once here; ShowKeySituation compares every key against
  // them, and OnUpdateFailed shows the version.
  GetImageTypeAndVersion(FirmwareImageData(), &appType, &version);
  m_nImageAppType = static_cast<int>(appType);
  m_nImageVersion = static_cast<int>(version);
  FormatReleaseText(m_nImageAppType, m_nImageVersion);
  char versionText[32];
  FormatVersionNumber(version, versionText, sizeof versionText);
  char title[kTextSize];
  snprintf(title, sizeof title, "%s", GetProductTitle());
  char imageText[kTextSize];
  snprintf(imageText, sizeof imageText, N_("Firmware version %s"), versionText);

  // The base call runs DoDataExchange, so the controls are attached only after it; the lines above
  // fill plain buffers only.
  CDialogEx::OnInitDialog();
  // The status line has no label of its own before it.
  AfxSetAccessibleName(m_edtStatus.m_hWnd, ShownText(N_("Status")).c_str());
  m_progress.Create(m_hWnd, m_edtStatus.m_hWnd, m_stcImageVersion.m_hWnd);
  m_reasonLine.Create(m_hWnd, m_edtStatus.m_hWnd, m_stcImageVersion.m_hWnd);

  m_stcImageVersion.SetWindowText(imageText);
  m_nStatusColor = STATUS_NORMAL;

  // Outcomes of an update reach the dialog only through this handle.
  g_hMainDlg.store(m_hWnd);
  // Both entries are added only when their text is not empty. OnSysCommand masks ids with 0xFFF0,
  // so IDM_ABOUTBOX and IDM_OPENLOGDIR must keep their low four bits zero.
  CMenu *systemMenu = GetSystemMenu(FALSE);
  if (systemMenu != nullptr) {
    CString about;
    about.Format(N_("About %s ..."), GetProductName());
    if (!about.IsEmpty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    }
    CString openLogFolder;
    openLogFolder.LoadString(IDS_OPENLOGDIR);
    if (!openLogFolder.IsEmpty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, IDM_OPENLOGDIR, openLogFolder);
    }
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  SetWindowText(title);

  m_strConnection = N_("Looking for VUDire Keys...");
  m_nStatusColor = STATUS_NORMAL;
  m_edtKeyBootloader.SetWindowText(kBlankKeyText);
  m_edtKeyFirmware.SetWindowText(kBlankKeyText);
  m_edtStatus.SetWindowText(kBlankStatus);
  UpdateData(FALSE);
  Invalidate();
  m_bFirmwareAlert = false;

  // The key check starts before the worker does; ticks before anything is published fall to the
  // default case of ShowKeySituation.
  SetTimer(kKeyCheckTimer, kKeyCheckPeriodMs, nullptr);
  // Start stays disabled and Exit too while the logger and the worker are being started; Exit is
  // enabled again just before the worker starts.
  SetStartButton(kNotReady, FALSE);
  EnableExitButton(FALSE);

  // g_szLogFilePath was filled by BuildUserPaths before the dialog was made; the logger sends its
  // list lines and file failures to this window.
  StartLogger(g_szLogFilePath, m_hWnd);
  LogProgramStarted();
  LogProgramVersions(m_nImageAppType, m_nImageVersion);
  LogWelcomeLines(m_nImageVersion);
  // The list stays hidden, yet OnLogLine still fills it.
  m_lstLog.ShowWindow(SW_HIDE);

  EnableExitButton(TRUE);
  // Last, after g_hMainDlg is set, so any outcome the worker sends finds its receiver; its result
  // is not checked.
  StartUpdateWorker();
  return TRUE;
}

void CDUDido2DivuvFirmwareUpdateDlg::SetStartButton(const char *text, BOOL enable) {
  m_btnStartUpdate.SetWindowText(text);
  m_btnStartUpdate.EnableWindow(enable);
}

void CDUDido2DivuvFirmwareUpdateDlg::EnableExitButton(BOOL enable) {
  m_btnExit.SetWindowText(kExitCaption);
  m_btnExit.EnableWindow(enable);
}

// An empty or null status text keeps what the status line already shows.
void CDUDido2DivuvFirmwareUpdateDlg::ShowKeyTexts(const KeyView &key, const char *statusText) {
  m_edtKeyBootloader.SetWindowText(key.bootloaderText);
  m_edtKeyFirmware.SetWindowText(key.firmwareText);
  if (statusText != nullptr && statusText[0] != '\0') m_edtStatus.SetWindowText(statusText);
  UpdateData(FALSE);
}

// Resets the status colour and erases the whole client area so that OnCtlColor paints the fields
// in normal colours again.
void CDUDido2DivuvFirmwareUpdateDlg::ClearKeyTexts(bool clearKeyFields) {
  m_nStatusColor = STATUS_NORMAL;
  if (clearKeyFields) {
    m_edtKeyBootloader.SetWindowText(kBlankKeyText);
    m_edtKeyFirmware.SetWindowText(kBlankKeyText);
  }
  m_edtStatus.SetWindowText(kBlankStatus);
  UpdateData(FALSE);
  InvalidateRect(nullptr, TRUE);
}

void CDUDido2DivuvFirmwareUpdateDlg::OnTimer(UINT_PTR id) {
  if (id == kProgressTimer) {
    m_progress.Refresh();
    return;
  }
  if (id != kKeyCheckTimer) {
    CDialogEx::OnTimer(id);
    return;
  }
  // While an update runs the key leaves and comes back and other keys may come: only the outcome
  // message ends the run, and nothing before it may offer Exit or another situation.
  if (!m_bUpdating) {
    KeyView key;
    TakeKeyView(&key);
    // Not probed disables Start; a change clears the reason line and shows the new situation; any
    // other result leaves the window as it is.
    switch (CompareKeyView(&key, &m_shownKey)) {
      case KEY_VIEW_NOT_PROBED: SetStartButton(kNotReady, FALSE); break;
      case KEY_VIEW_CHANGED:
        m_reasonLine.Clear();
        ShowKeySituation(key);
        UpdateData(FALSE);
        break;
      default: break;
    }
  }
  // Exit is offered again at every tick while exactly one key is shown and no run goes.
  if (m_shownKey.count == 1 && !m_bUpdating) EnableExitButton(TRUE);
  CDialogEx::OnTimer(id);
}

// DescribeKeyViewSituation works out the texts, colours, list lines and Start state; this method
// only applies them for each situation.
void CDUDido2DivuvFirmwareUpdateDlg::ShowKeySituation(const KeyView &key) {
  KeySituationView view;
  DescribeKeyViewSituation(&key, &m_shownKey, m_nImageVersion, m_nImageAppType, &view);
  BOOL startEnabled = view.startEnabled ? TRUE : FALSE;
  bool aboutKeys = view.situation != KEY_SITUATION_NONE && view.situation != KEY_SITUATION_NO_KEY;
  // A situation about keys replaces a log-file notice that was shown; once it is Said, the no-key
  // case no longer shows it.
  if (aboutKeys && m_logNotice == LogNotice::Shown) m_logNotice = LogNotice::Said;
  // With one key the connection lines are logged before the status, the status's own line after it.
  int statusLine = view.listLineCount - 1;
  auto logStatusLine = [&view, statusLine] {
    if (statusLine >= 0) LogText(LOG_TO_LIST, view.listLines[statusLine]);
  };

  switch (view.situation) {
    case KEY_SITUATION_UP_TO_DATE:
    case KEY_SITUATION_UPDATABLE:
    case KEY_SITUATION_IN_BOOTLOADER:
    case KEY_SITUATION_OTHER_TYPE:
      m_strConnection = view.connectionText;
      for (int line = 0; line < statusLine; ++line) LogText(LOG_TO_LIST, view.listLines[line]);
      // Up to date clears the alert and blanks the status, which is repainted before the key texts
      // are shown.
      if (view.situation == KEY_SITUATION_UP_TO_DATE) {
        m_bFirmwareAlert = false;
        m_nStatusColor = STATUS_NORMAL;
        m_edtStatus.SetWindowText(kBlankStatus);
        UpdateData(FALSE);
        Invalidate();
        ShowKeyTexts(key, view.statusText);
        logStatusLine();
        SetStartButton(view.startButtonText, startEnabled);
      } else {
        m_nStatusColor = view.statusColor;
        m_bFirmwareAlert = view.firmwareAlert;
        SetStartButton(view.startButtonText, startEnabled);
        ShowKeyTexts(key, view.statusText);
        logStatusLine();
      }
      EnableExitButton(TRUE);
      break;
    case KEY_SITUATION_NO_KEY:
      SetStartButton(view.startButtonText, startEnabled);
      m_bFirmwareAlert = false;
      m_strConnection = view.connectionText;
      EnableExitButton(TRUE);
      ClearKeyTexts(true);
      // A waiting or shown log-file notice takes the status line in place of the no-key text.
      if (m_logNotice == LogNotice::Waiting || m_logNotice == LogNotice::Shown) {
        m_logNotice = LogNotice::Shown;
        m_edtStatus.SetWindowText(m_strLogNotice);
      } else {
        m_edtStatus.SetWindowText(view.statusText);
      }
      break;
    // Every list line is logged here; the key fields are blanked before the coloured status is
    // set.
    case KEY_SITUATION_PROBE_FAILED:
    case KEY_SITUATION_SEVERAL_KEYS:
      SetStartButton(view.startButtonText, startEnabled);
      m_bFirmwareAlert = false;
      m_strConnection = view.connectionText;
      for (int line = 0; line < view.listLineCount; ++line) LogText(LOG_TO_LIST, view.listLines[line]);
      ClearKeyTexts(true);
      m_nStatusColor = view.statusColor;
      m_edtStatus.SetWindowText(view.statusText);
      UpdateData(FALSE);
      Invalidate();
      break;
    // Only the Start button changes until a count is published.
    default:  // no count published yet
      SetStartButton(view.startButtonText, startEnabled);
      m_bFirmwareAlert = false;
      break;
  }
}

void CDUDido2DivuvFirmwareUpdateDlg::OnStartUpdate() {
  char text[kTextSize];
  FormatUpgradingText(m_nImageVersion, text, sizeof text);
  m_nStatusColor = STATUS_NORMAL;
  m_edtStatus.SetWindowText(kBlankStatus);
  UpdateData(FALSE);
  Invalidate();
  // Exit goes too, so the run cannot be left through the button.
  SetStartButton(N_("Start Update"), FALSE);
  EnableExitButton(FALSE);
  m_reasonLine.Clear();
  // The worker may finish and send its outcome while this thread still waits inside the send
  // below; that outcome must find the update marked as running and must not be overwritten.
  m_edtStatus.SetWindowText(text);
  UpdateData(FALSE);
  m_bUpdating = true;
  // The system's shutdown screen names the program with this; OnQueryEndSession refuses.
  ShutdownBlockReasonCreate(m_hWnd, L"" UPDATE_HOLD_REASON_TEXT);
  // Shown before the request goes: the run's first phase may arrive while it is taken.
  m_progress.Begin();
  SetTimer(kProgressTimer, kProgressPeriodMs, nullptr);
  // SendToUpdateWorker waits inside SendMessage for the worker window's answer; any result but 0
  // (-1 never started, -2 not reached or refused) means no run and no outcome message.
  if (SendToUpdateWorker(WM_START_UPDATE, 0, 0) != 0) {
    FinishProgress();
    // The worker did not take the request: no run will ever send an outcome to end this one.
    m_bUpdating = false;
    LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "The update engine did not take the request to start an update.");
    // The refusal uses the same failed-text form as a failed run, with the engine-not-ready
    // reason.
    FormatUpdateFailedText(kEngineNotReady, text, sizeof text);
    m_nStatusColor = STATUS_ERROR;
    m_edtStatus.SetWindowText(text);
    UpdateData(FALSE);
    SetStartButton(N_("Start Update"), TRUE);
    EnableExitButton(TRUE);
  }
}

// Undoes what OnStartUpdate began: the progress timer, the progress bar and the shutdown block
// reason. It is used by both outcome handlers and by a refused start.
void CDUDido2DivuvFirmwareUpdateDlg::FinishProgress() {
  KillTimer(kProgressTimer);
  m_progress.Finish();
  ShutdownBlockReasonDestroy(m_hWnd);
}

// Session end is refused only while a run goes; the reason made in OnStartUpdate names the program
// meanwhile.
BOOL CDUDido2DivuvFirmwareUpdateDlg::OnQueryEndSession() { return m_bUpdating ? FALSE : TRUE; }

// A phase change repaints the progress at once instead of at the next 100 ms tick.
LRESULT CDUDido2DivuvFirmwareUpdateDlg::OnUpdatePhase(WPARAM, LPARAM) {
  m_progress.Refresh();
  return 0;
}

// The key view is taken again so the fields show the versions the worker published last, not those
// shown before the run.
LRESULT CDUDido2DivuvFirmwareUpdateDlg::OnUpdateDone(WPARAM, LPARAM) {
  FinishProgress();
  m_bUpdating = false;
  m_nStatusColor = STATUS_OK;
  KeyView key;
  TakeKeyView(&key);
  m_edtKeyBootloader.SetWindowText(key.bootloaderText);
  m_edtKeyFirmware.SetWindowText(key.firmwareText);
  m_edtStatus.SetWindowText(UPDATE_COMPLETED_TEXT);
  UpdateData(FALSE);
  EnableExitButton(TRUE);
  return 1;
}

// g_szFailReason and g_szFailDetail are the run's published reason; the reason line is skipped for
// an already updated key, which gets its own message box.
LRESULT CDUDido2DivuvFirmwareUpdateDlg::OnUpdateFailed(WPARAM, LPARAM lParam) {
  FinishProgress();
  m_bUpdating = false;
  char text[kTextSize];
  FormatUpdateFailedText(g_szFailReason, text, sizeof text);
  m_nStatusColor = STATUS_ERROR;
  m_edtStatus.SetWindowText(text);
  EnableExitButton(TRUE);
  if (lParam != static_cast<LPARAM>(WM_KEY_ALREADY_UPDATED)) m_reasonLine.Show(g_szFailDetail);
  if (lParam == static_cast<LPARAM>(WM_KEY_ALREADY_UPDATED)) {
    int major = 0, minor = 0, eng = 0;
    // The box names only the major and minor parts of the image version; the eng part is not
    // shown.
    SplitVersion(static_cast<uint32_t>(m_nImageVersion), &major, &minor, &eng);
    snprintf(text, sizeof text,
             N_("Key is already updated to version %d.%d.\n\nPlease click OK, then insert another key and try again."),
             major, minor);
    MessageBoxA(m_hWnd, ShownText(text).c_str(), ShownText(N_("Key already updated")).c_str(),
                MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_TOPMOST);
  } else if (g_bKeyMayBeInBootloader.load()) {
    // The status line keeps the failure and the list is hidden: the box says it, once, and Start
    // stays offered for the key that may now wait in its bootloader.
    SetStartButton(N_("Start Update"), TRUE);
    // Both advice texts are joined into one box; Start was enabled above so the key can be tried
    // again.
    std::string advice = ShownText(KEY_MAY_BE_IN_BOOTLOADER_TEXT) + ShownText(KEY_REPAIR_BY_DIALOG_TEXT);
    MessageBoxA(m_hWnd, advice.c_str(), ShownText(KEY_MAY_BE_IN_BOOTLOADER_CAPTION).c_str(),
                MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_TOPMOST);
  }
  return 1;
}

// lParam is a block from the logger that this handler owns; it is freed after the list copies the
// text, and the list scrolls to its last line.
LRESULT CDUDido2DivuvFirmwareUpdateDlg::OnLogLine(WPARAM, LPARAM lParam) {
  auto *text = reinterpret_cast<char *>(lParam);
  if (text == nullptr) return 1;
  m_lstLog.AddString(text);
  int count = m_lstLog.GetCount();
  if (count > 0) m_lstLog.SetTopIndex(count - 1);
  free(text);
  return 1;
}

LRESULT CDUDido2DivuvFirmwareUpdateDlg::OnLogFileFailed(WPARAM wParam, LPARAM) {
  // Only the first log-file failure is kept; later ones are dropped.
  if (m_logNotice != LogNotice::None) return 1;
  char text[kTextSize];
  FormatLogFileFailedText(static_cast<unsigned>(wParam), text, sizeof text);
  m_strLogNotice = text;
  m_logNotice = LogNotice::Waiting;
  // Shown at once only when no key is shown and no run goes; otherwise it waits for the no-key
  // situation.
  if (m_shownKey.count == 0 && !m_bUpdating) {
    m_logNotice = LogNotice::Shown;
    m_edtStatus.SetWindowText(text);
  }
  return 1;
}

// The status and firmware fields get a new solid brush at each call. The previous one is deleted,
// and the new one is kept in m_pCtlBrush until the next call or OnDestroy. Other controls keep the
// base class's colours.
HBRUSH CDUDido2DivuvFirmwareUpdateDlg::OnCtlColor(CDC *dc, CWnd *window, UINT ctlColor) {
  COLORREF background = GetSysColor(COLOR_BTNFACE);
  COLORREF textColor = GetSysColor(COLOR_BTNTEXT);
  switch (window != nullptr ? window->GetDlgCtrlID() : 0) {
    case IDC_STATUS:
      if (m_nStatusColor == STATUS_OK) {
        background = kGreen;
        textColor = kWhite;
      } else if (m_nStatusColor == STATUS_ERROR) {
        background = kDarkRed;
        textColor = kWhite;
      }
      break;
    case IDC_KEY_FIRMWARE:
      if (m_bFirmwareAlert) {
        background = kRed;
        textColor = kWhite;
      }
      break;
    default: return CDialogEx::OnCtlColor(dc, window, ctlColor);
  }
  CBrush *brush = new (std::nothrow) CBrush(background);
  delete m_pCtlBrush;
  m_pCtlBrush = brush;
  if (dc != nullptr) {
    dc->SetTextColor(textColor);
    dc->SetBkColor(background);
  }
  // A failed allocation returns a null brush.
  return brush != nullptr ? static_cast<HBRUSH>(*brush) : nullptr;
}

void CDUDido2DivuvFirmwareUpdateDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // The low four bits of a system command are reserved for the system, so they are masked before
  // comparing.
  switch (id & 0xFFF0) {
    case IDM_ABOUTBOX: {
      CAboutDlg about;
      about.DoModal();
      return;
    }
    case IDM_OPENLOGDIR: {
      // The shell opens the log file's folder; nothing happens when its folder cannot be taken
      // from the path.
      char folder[kFolderSize] = "";
      if (GetFolderOfPath(g_szLogFilePath, folder, sizeof folder) == 0) {
        ShellExecuteA(nullptr, nullptr, folder, nullptr, nullptr, SW_SHOWNORMAL);
      }
      return;
    }
    case SC_CLOSE:
      // Ending the program now would leave the key in its bootloader with a partial image.
      if (m_bUpdating) return;
      break;
    default: break;
  }
  CDialogEx::OnSysCommand(id, lParam);
}

void CDUDido2DivuvFirmwareUpdateDlg::OnCancel() {
  // Any other way of closing (Alt+F4, WM_CLOSE) ends here; see OnSysCommand.
  if (m_bUpdating) return;
  CDialogEx::OnCancel();
}

BOOL CDUDido2DivuvFirmwareUpdateDlg::PreTranslateMessage(MSG *message) {
  // Escape must never close the dialog. Only key messages carry a key in wParam.
  if (message->wParam == VK_ESCAPE && (message->message == WM_KEYDOWN || message->message == WM_KEYUP ||
                                       message->message == WM_CHAR || message->message == WM_SYSKEYDOWN)) {
    // TRUE swallows the key message before the dialog sees it.
    return TRUE;
  }
  return CDialogEx::PreTranslateMessage(message);
}

// A minimized dialog paints its icon centred. Example: a 36-pixel-wide client area and a 32-pixel
// icon give x = (36 - 32 + 1) / 2 = 2.
void CDUDido2DivuvFirmwareUpdateDlg::OnPaint() {
  if (!IsIconic()) {
    CDialogEx::OnPaint();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  CRect client;
  GetClientRect(client);
  int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
  int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CDUDido2DivuvFirmwareUpdateDlg::OnQueryDragIcon() { return m_hIcon; }

void CDUDido2DivuvFirmwareUpdateDlg::OnDestroy() {
  // First, so the worker sends nothing more to a window that is going away.
  g_hMainDlg.store(nullptr);
  // Pulls the controls' contents back into m_strConnection before the controls go.
  UpdateData(TRUE);
  KillTimer(kKeyCheckTimer);
  KillTimer(kProgressTimer);
  // Nulled after the delete so that the destructor's own delete does nothing.
  delete m_pCtlBrush;
  m_pCtlBrush = nullptr;
  // Lines still queued for the list go with the window; their blocks are ours to free.
  MSG queued;
  // Only this window's queued lines are drained here; ExitInstance drains any that are left for
  // the thread.
  while (PeekMessageA(&queued, m_hWnd, WM_LOG_LINE, WM_LOG_LINE, PM_REMOVE))
    free(reinterpret_cast<void *>(queued.lParam));
  CDialogEx::OnDestroy();
}

void CDUDido2DivuvFirmwareUpdateDlg::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CDialogEx::OnActivate(state, other, minimized);
  // The frame is redrawn at each activation change.
  RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}
