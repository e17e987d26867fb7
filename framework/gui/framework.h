// The whole dialog-application framework, for the program's windows.
#pragma once
#include "framework/cstring.h"
#include "framework/gui/accessibility.h"
#include "framework/gui/app.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialog.h"
#include "framework/gui/gdi.h"
#include "framework/gui/message_map.h"
#include "framework/gui/wnd.h"
#include "framework/object.h"
#include "win32/win32.h"
