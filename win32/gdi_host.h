// For the GUI layer: device contexts that record what a paint handler did, to be drawn with Qt.
#pragma once
#include <vector>

#include "win32/gdi.h"

HDC Win32CreateRecordingDC();

struct Win32IconRecord {
  int x;
  int y;
  HICON icon;
};
// The DrawIcon calls made on the DC, in order; empty for an unknown DC.
std::vector<Win32IconRecord> Win32RecordedIcons(HDC dc);
