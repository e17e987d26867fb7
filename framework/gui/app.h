// CWinApp: the application object. The framework's main runs its InitInstance and, when that
// returns TRUE, its message loop; ExitInstance gives the exit code.
#pragma once
#include "framework/gui/message_map.h"
#include "framework/gui/wnd.h"

#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01u
#define AFX_RESTART_MANAGER_SUPPORT_RESTART_ASPECTS 0x0Fu
#define ID_HELP 0xE146u

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;
  virtual BOOL InitInstance();
  virtual int ExitInstance();
  virtual int Run();  // the framework's message loop, until WM_QUIT
  // Names the settings key; nothing is stored under it on this host.
  void SetRegistryKey(LPCSTR key);
  HICON LoadIcon(UINT id) const;
  void OnHelp();

  CWnd *m_pMainWnd = nullptr;
  DWORD m_dwRestartManagerSupportFlags = 0;
  LPCSTR m_pszAppName;
  LPCSTR m_pszRegistryKey = nullptr;

  DECLARE_MESSAGE_MAP()
};

CWinApp *AfxGetApp();
// The framework's program: runs the one application object.
int AfxWinMain(int argc, char **argv);
