// The program's main belongs to the framework: it runs the application object.
#include "framework/gui/app.h"

int main(int argc, char **argv) { return AfxWinMain(argc, argv); }
