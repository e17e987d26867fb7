// The program's main belongs to the framework: it runs the application object.
#include "framework/gui/app.h"
#include "win32/extensions.h"

int main(int argc, char **argv) {
  Win32RestrictDllSearch();
  return AfxWinMain(argc, argv);
}
