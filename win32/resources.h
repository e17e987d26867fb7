// The program's resources: dialog templates, strings, icons and bitmaps kept as C++ data and
// registered at start-up (resources/). Pixel-free: the GUI layer turns the records into images.
#pragma once
#include <string>

#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include "win32/types.h"

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)(WORD)(i))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)

#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813u
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814u
#ifndef ERROR_INVALID_CURSOR_HANDLE  // also named by the GDI stand-in
#define ERROR_INVALID_CURSOR_HANDLE 1402u
#endif

// The program is its only module, so the instance arguments are not consulted.
// Copies at most size - 1 characters and always terminates; returns the count (0 when missing).
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
// Icons and bitmaps are shared: the same id gives the same handle every time.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
BOOL DestroyIcon(HICON icon);
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
#endif  // _WIN32

// One control of a dialog template; positions and sizes are in dialog units.
struct DialogItemTemplate {
  LPCSTR className;  // "Button", "Edit", "Static", "ListBox"
  int id;
  DWORD style;
  DWORD exStyle;
  LPCSTR text;
  WORD imageId;  // bitmap resource of an SS_BITMAP static, else 0
  short x, y, cx, cy;
};

// Items are in Z order, which is also the tab order.
struct DialogTemplate {
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  LPCSTR caption;
  LPCSTR fontName;
  WORD pointSize;
  const DialogItemTemplate *items;
  int itemCount;
};

// An icon is a set of sizes, each a whole PNG file, and the SVG drawing each size was rendered
// from (null when none), so that a screen with more pixels to the point is drawn sharp.
struct IconImage {
  int width;
  int height;
  const BYTE *png;
  size_t size;
  const BYTE *svg;
  size_t svgSize;
};
struct IconResource {
  const IconImage *images;
  int count;
};

// The bytes of a whole 24-bit .bmp file, and of the SVG drawing it was rendered from (null
// when none).
struct BitmapResource {
  int width;
  int height;
  const BYTE *bmp;
  size_t size;
  const BYTE *svg;
  size_t svgSize;
};

// The Windows window program has no SVG renderer, so it carries each bitmap also drawn for these
// screen scales (per cent, ascending), as bitmap resources of these names; its size at a scale
// is the 100 % size times the scale, rounded half up.
inline constexpr int kWin32BitmapScales[] = {125, 150, 200};
inline std::string Win32ScaledBitmapName(UINT id, int scale) {
  return "PICTURE" + std::to_string(id) + "_" + std::to_string(scale);
}

struct StringResource {
  LPCSTR text;
};

// `type` is an integer resource type (RT_*); `record` points to the record type above that
// belongs to it and must outlive the process. Registering (type, id) again replaces the record.
// Usable from static initialisers.
BOOL Win32RegisterResource(LPCSTR type, UINT id, const void *record);
// Null with ERROR_RESOURCE_TYPE_NOT_FOUND when nothing of that type exists, else with
// ERROR_RESOURCE_NAME_NOT_FOUND when the id is missing.
const void *Win32FindResource(LPCSTR type, UINT id);
