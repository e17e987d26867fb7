// CWinApp and the framework's start and end of a program.
#include "framework/gui/app.h"

#include <cstdio>

#include "framework/gui/backend.h"
#include "win32/resources.h"

namespace {
CWinApp *g_application = nullptr;
}

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) {
  // Constructed before main: nothing here may need the GUI.
  g_application = this;
}

CWinApp::~CWinApp() {
  if (g_application == this) g_application = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp *AfxGetApp() { return g_application; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (!CWnd::WalkPreTranslateTree(nullptr, &message)) DispatchMessageA(&message);
  }
  return ExitInstance();
}

void CWinApp::SetRegistryKey(LPCSTR key) { m_pszRegistryKey = key; }

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id)); }

void CWinApp::OnHelp() {
  // No help file ships with the program.
}

int AfxWinMain(int argc, char **argv) {
  afx::SetProgramArguments(argc, argv);
  CWinApp *application = AfxGetApp();
  if (application == nullptr) {
    std::fprintf(stderr, "no application object\n");
    return 1;
  }
  int code;
  if (application->InitInstance()) {
    code = application->Run();
  } else {
    // The dialog is over: boxes other threads still ask for are answered at once from here on.
    afx::BeginShutdown();
    code = application->ExitInstance();
  }
  afx::EndGui();
  return afx::NoDisplay() ? 1 : code;
}
