// GDI of our Win32 stand-in: brushes, fonts and device contexts kept as records. No pixels:
// the GUI layer reads what a paint handler recorded and draws it with Qt.
#pragma once
#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include "win32/types.h"
#include "win32/window.h"

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | (((DWORD)(BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)((rgb)&0xFFu))
#define GetGValue(rgb) ((BYTE)(((rgb) >> 8) & 0xFFu))
#define GetBValue(rgb) ((BYTE)(((rgb) >> 16) & 0xFFu))
#define CLR_INVALID 0xFFFFFFFFu

#define ERROR_INVALID_CURSOR_HANDLE 1402u

// Fonts
#define LF_FACESIZE 32
struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FF_SWISS 0x20
#define FW_NORMAL 400
#define FW_BOLD 700

// Brushes
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};
#define BS_SOLID 0

// Background modes
#define TRANSPARENT 1
#define OPAQUE 2

// System colours (COLOR_WINDOW is in window.h)
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18

// Object types
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7

// System metrics
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT *LPPAINTSTRUCT;

HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName);
HFONT CreateFontIndirectA(const LOGFONTA *font);

// Fixed classic colours, so that what the GUI shows is the same on every host; 0 when unknown.
DWORD GetSysColor(int index);
// A stock brush per colour: DeleteObject of it succeeds and changes nothing.
HBRUSH GetSysColorBrush(int index);

// FALSE for null, unknown and stale handles, and for an object still selected into a DC.
BOOL DeleteObject(HGDIOBJ object);
// Fills a LOGBRUSH or LOGFONTA; returns the bytes written (the size needed when buffer is null),
// 0 when the handle is unknown or the buffer too small.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
DWORD GetObjectType(HGDIOBJ object);

// Device contexts record state and calls; a new one has black text on an opaque white background
// and the stock font and brush selected.
BOOL DeleteDC(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
// Selects a font or a brush and returns the one it replaces.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

int GetSystemMetrics(int index);

// The paint DC is a recording DC for the client rectangle; EndPaint deletes it.
HDC BeginPaint(HWND window, PAINTSTRUCT *paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT *paint);
#endif  // _WIN32
