#include "app/window/firmware_update_app.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/key_view.h"
#include "app/language_switch.h"
#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/user_paths.h"
#include "app/window/main_dialog.h"
#include "language/catalogue.h"
#include "language/text_language.h"
#include "logging/logger.h"
#include "platform/command_line_args.h"
#include "platform/maintenance_switches.h"
#include "serial/port_interface.h"

BEGIN_MESSAGE_MAP(CVURova2FirmwareUpdateApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// Runs during static construction: nothing here may need the GUI or another static object.
CVURova2FirmwareUpdateApp::CVURova2FirmwareUpdateApp() {
  m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

CVURova2FirmwareUpdateApp::~CVURova2FirmwareUpdateApp() = default;

BOOL CVURova2FirmwareUpdateApp::InitInstance() {
  INITCOMMONCONTROLSEX commonControls = {sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&commonControls);

  CWinApp::InitInstance();

  std::string language, problem;
  int asked = LanguageSwitchOf(GetCommandLineArgumentList(), &language, &problem);
  ChooseTextLanguage(asked == 1 ? language.c_str() : nullptr);
  if (asked < 0) {
    fprintf(stderr, "vurova2: %s\n", ShownText(problem.c_str()).c_str());
    m_nExitCode = 64;
    return FALSE;
  }
  AfxSetInterfaceLanguage(TextLanguage());
  AfxSetTextTranslator([](const char *text) { return ShownText(text); });

  if (UsageIfRequested()) return FALSE;
  if (UninstallIfRequested(&m_nExitCode)) return FALSE;
  if (InstallDriverIfRequested("/InstallDriver", "INF" PATH_SEPARATOR_STR "VURova2", true, "DUDido2Divuv.inf",
                               &m_nExitCode)) {
    return FALSE;
  }

  BuildUserPaths();
  ResetKeyView();
  SetRegistryKey("VARovu Viz 2.0 Ididur Idudari");
  InitSerialPorts();

  CDUDido2DivuvFirmwareUpdateDlg dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  // The dialog object ends with this function; nothing may reach it through the application.
  m_pMainWnd = nullptr;
  return FALSE;
}

int CVURova2FirmwareUpdateApp::ExitInstance() {
  // Lines the logger posted to the dialog before it went away are still queued on this thread;
  // their blocks are the receiver's to free.
  MSG message;
  while (PeekMessageA(&message, nullptr, WM_LOG_LINE, WM_LOG_LINE, PM_REMOVE)) {
    free(reinterpret_cast<void *>(message.lParam));
  }
  // The worker before the logger, so the worker's last lines still reach the log file, whatever
  // order static destruction would stop them in.
  StopUpdateWorker();
  StopLogger();
  int code = CWinApp::ExitInstance();
  return m_nExitCode != 0 ? m_nExitCode : code;
}
