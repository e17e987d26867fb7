// For the GUI layer: the records behind the handles LoadIconA and LoadBitmapA hand out.
#pragma once
#include "win32/resources.h"

// Null when the handle did not come from LoadIconA / LoadBitmapA.
const IconResource *Win32IconRecord(HICON icon);
const BitmapResource *Win32BitmapRecord(HBITMAP bitmap);
