// On Windows every win32/ header is the platform's own: the stand-in is not built there, and
// only our extensions are added.
#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
// <windows.h> comes first: the others build on it.
#include <windows.h>

#include <cfgmgr32.h>
#include <commctrl.h>
#include <setupapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include "win32/extensions.h"
