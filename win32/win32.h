// The whole Win32 stand-in, for code that uses many of its services.
#pragma once
#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include "win32/clipboard.h"
#include "win32/comm.h"
#include "win32/commctrl.h"
#include "win32/gdi.h"
#include "win32/input.h"
#include "win32/kernel.h"
#include "win32/menu.h"
#include "win32/resources.h"
#include "win32/setupapi.h"
#include "win32/shell.h"
#include "win32/types.h"
#include "win32/window.h"
#endif  // _WIN32
