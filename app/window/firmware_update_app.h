// CVURova2FirmwareUpdateApp: the application object. Handles the maintenance switches, prepares
// the per-user folder and the serial transport, runs the main dialog, and stops the program's
// threads in order at exit.
#pragma once
#include "framework/gui/framework.h"

class CVURova2FirmwareUpdateApp : public CWinApp {
 public:
  CVURova2FirmwareUpdateApp();
  ~CVURova2FirmwareUpdateApp() override;
  // FALSE on every path: the program ends when the dialog does.
  BOOL InitInstance() override;
  int ExitInstance() override;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // What a maintenance switch ends the program with.
  int m_nExitCode = 0;
};
