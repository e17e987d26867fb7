// The program's one application object; the framework's main runs it.
#include "app/window/firmware_update_app.h"

CVURova2FirmwareUpdateApp theApp;
