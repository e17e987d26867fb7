// GDI objects and device contexts as records in one table of their own.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "win32/gdi.h"
#include "win32/gdi_host.h"
#include "win32/handle_table.h"
#include "win32/kernel.h"

namespace {

// Brushes, fonts and DCs share this one record shape, kept by handle value in g_objects; type
// decides which fields mean anything.
struct GdiObject {
  DWORD type = 0;  // OBJ_BRUSH, OBJ_FONT or OBJ_DC
  // A stock record survives DeleteObject, which reports success without erasing it, so shared
  // defaults and system-colour brushes stay valid for every DC.
  bool stock = false;
  LOGBRUSH brush{};
  LOGFONTA font{};
  // Device contexts only.
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  HGDIOBJ selectedFont = nullptr;
  HGDIOBJ selectedBrush = nullptr;
  // Each DrawIcon on this DC appends one entry, in call order; Win32RecordedIcons hands back a
  // copy.
  std::vector<Win32IconRecord> icons;
};

// Never destroyed: objects may be deleted from any thread while the process exits.
std::mutex &g_lock = *new std::mutex();
// The integer handle value is the key; every read and write happens under g_lock.
auto &g_objects = *new std::unordered_map<uintptr_t, GdiObject>();
// One stock brush per colour index, made on the first GetSysColorBrush and returned again
// afterwards.
auto &g_sysColorBrushes = *new std::map<int, HGDIOBJ>();
HGDIOBJ g_defaultFont = nullptr;   // guarded by g_lock
HGDIOBJ g_defaultBrush = nullptr;  // guarded by g_lock

struct SysColor {
  int index;
  COLORREF color;
};
// Only these indexes are known: any other gives 0 from GetSysColor and null with
// ERROR_INVALID_PARAMETER from GetSysColorBrush.
constexpr SysColor kSysColors[] = {
    {COLOR_WINDOW, RGB(255, 255, 255)},  {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
    {COLOR_HIGHLIGHT, RGB(0, 120, 215)}, {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
    {COLOR_BTNFACE, RGB(240, 240, 240)}, {COLOR_GRAYTEXT, RGB(109, 109, 109)},
    {COLOR_BTNTEXT, RGB(0, 0, 0)},
};

const SysColor *FindSysColor(int index) {
  for (const SysColor &entry : kSysColors) {
    if (entry.index == index) return &entry;
  }
  return nullptr;
}

// Call with g_lock held.
HGDIOBJ Insert(GdiObject object) {
  // The value from NextHandleValue is both the map key and the handle the caller gets back.
  uintptr_t value = win32impl::NextHandleValue();
  g_objects.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

// Call with g_lock held; null with ERROR_INVALID_HANDLE when the handle is not of that type.
GdiObject *Find(HGDIOBJ handle, DWORD type) {
  auto found = g_objects.find(reinterpret_cast<uintptr_t>(handle));
  // A type of 0 accepts any kind; for example, Find(brushHandle, OBJ_DC) fails with
  // ERROR_INVALID_HANDLE.
  if (handle == nullptr || found == g_objects.end() || (type != 0 && found->second.type != type)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &found->second;
}

GdiObject *FindDC(HDC dc) { return Find(dc, OBJ_DC); }

// This takes no lock itself; both of its callers already hold g_lock.
HGDIOBJ StockBrush(COLORREF color) {
  GdiObject object;
  object.type = OBJ_BRUSH;
  object.stock = true;
  object.brush = {BS_SOLID, color, 0};
  return Insert(object);
}

// A new DC starts with these selected, so that restoring what SelectObject returned always works.
void EnsureDefaults() {
  // This is tested under g_lock, so the default font and brush are made once for the whole
  // process.
  if (g_defaultFont != nullptr) return;
  GdiObject font;
  font.type = OBJ_FONT;
  font.stock = true;
  font.font.lfWeight = FW_NORMAL;
  font.font.lfCharSet = DEFAULT_CHARSET;
  g_defaultFont = Insert(font);
  g_defaultBrush = StockBrush(RGB(255, 255, 255));
}

HGDIOBJ NewFont(const LOGFONTA &font) {
  GdiObject object;
  object.type = OBJ_FONT;
  object.font = font;
  // This forces a terminator, so a caller's LOGFONTA whose face name fills the array still reads
  // back as a terminated string.
  object.font.lfFaceName[LF_FACESIZE - 1] = '\0';
  std::lock_guard<std::mutex> guard(g_lock);
  return Insert(object);
}

// This scans every record, so its cost grows with the number of live objects; it only looks at
// DCs.
bool SelectedAnywhere(HGDIOBJ handle) {
  for (const auto &entry : g_objects) {
    const GdiObject &object = entry.second;
    if (object.type == OBJ_DC && (object.selectedFont == handle || object.selectedBrush == handle)) return true;
  }
  return false;
}

}  // namespace

// The brush is not stock, so DeleteObject really removes it once no DC has it selected.
HBRUSH CreateSolidBrush(COLORREF color) {
  GdiObject object;
  object.type = OBJ_BRUSH;
  object.brush = {BS_SOLID, color, 0};
  std::lock_guard<std::mutex> guard(g_lock);
  return Insert(object);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONTA font{};
  font.lfHeight = height;
  font.lfWidth = width;
  font.lfEscapement = escapement;
  font.lfOrientation = orientation;
  font.lfWeight = weight;
  font.lfItalic = static_cast<BYTE>(italic);
  font.lfUnderline = static_cast<BYTE>(underline);
  font.lfStrikeOut = static_cast<BYTE>(strikeOut);
  font.lfCharSet = static_cast<BYTE>(charSet);
  font.lfOutPrecision = static_cast<BYTE>(outPrecision);
  font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  font.lfQuality = static_cast<BYTE>(quality);
  font.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // A longer face name is cut to what LOGFONTA holds, as the platform does.
  if (faceName != nullptr) std::strncpy(font.lfFaceName, faceName, LF_FACESIZE - 1);
  return NewFont(font);
}

HFONT CreateFontIndirectA(const LOGFONTA *font) {
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewFont(*font);
}

DWORD GetSysColor(int index) {
  const SysColor *entry = FindSysColor(index);
  return entry != nullptr ? entry->color : 0;
}

HBRUSH GetSysColorBrush(int index) {
  const SysColor *entry = FindSysColor(index);
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  // operator[] adds a null entry the first time an index is asked for, which the next line then
  // fills.
  HGDIOBJ &brush = g_sysColorBrushes[index];
  if (brush == nullptr) brush = StockBrush(entry->color);
  return brush;
}

BOOL DeleteObject(HGDIOBJ handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject *object = Find(handle, 0);
  if (object == nullptr) return FALSE;
  if (object->type == OBJ_DC) {  // DCs go with DeleteDC
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A stock object is left in place yet reported as deleted.
  if (object->stock) return TRUE;
  // Deleting what a DC still uses would leave the DC naming a dead object.
  if (SelectedAnywhere(handle)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  g_objects.erase(reinterpret_cast<uintptr_t>(handle));
  return TRUE;
}

// The record is copied into a local while g_lock is held; the caller's buffer is then written
// after the lock is released.
int GetObjectA(HGDIOBJ handle, int size, LPVOID buffer) {
  LOGBRUSH brush;
  LOGFONTA font;
  const void *source;
  int needed;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    GdiObject *object = Find(handle, 0);
    if (object == nullptr) return 0;
    if (object->type == OBJ_BRUSH) {
      brush = object->brush;
      source = &brush;
      needed = static_cast<int>(sizeof(brush));
    } else if (object->type == OBJ_FONT) {
      font = object->font;
      source = &font;
      needed = static_cast<int>(sizeof(font));
    } else {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
  }
  // A null buffer asks only for the size: sizeof(LOGBRUSH) for a brush, sizeof(LOGFONTA) for a
  // font.
  if (buffer == nullptr) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, source, static_cast<size_t>(needed));
  return needed;
}

DWORD GetObjectType(HGDIOBJ handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject *object = Find(handle, 0);
  return object != nullptr ? object->type : 0;
}

// This DC draws nothing; it only keeps its colours, mode and selections and records DrawIcon
// calls.
HDC Win32CreateRecordingDC() {
  std::lock_guard<std::mutex> guard(g_lock);
  EnsureDefaults();
  GdiObject dc;
  dc.type = OBJ_DC;
  dc.selectedFont = g_defaultFont;
  dc.selectedBrush = g_defaultBrush;
  return Insert(std::move(dc));
}

BOOL DeleteDC(HDC dc) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Only the DC's record goes; the objects selected into it stay alive and become deletable.
  if (FindDC(dc) == nullptr) return FALSE;
  g_objects.erase(reinterpret_cast<uintptr_t>(dc));
  return TRUE;
}

std::vector<Win32IconRecord> Win32RecordedIcons(HDC dc) {
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject *object = FindDC(dc);
  return object != nullptr ? object->icons : std::vector<Win32IconRecord>();
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject *object = FindDC(dc);
  if (object == nullptr) return CLR_INVALID;
  // std::exchange stores the new colour and returns the old one, which is the result a caller
  // expects.
  return std::exchange(object->textColor, color);
}

COLORREF GetTextColor(HDC dc) {
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject *object = FindDC(dc);
  return object != nullptr ? object->textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject *object = FindDC(dc);
  if (object == nullptr) return CLR_INVALID;
  return std::exchange(object->bkColor, color);
}

COLORREF GetBkColor(HDC dc) {
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject *object = FindDC(dc);
  return object != nullptr ? object->bkColor : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
  // The mode is checked before the handle, so a bad mode fails even for a handle that is not a DC.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject *object = FindDC(dc);
  if (object == nullptr) return 0;
  return std::exchange(object->bkMode, mode);
}

int GetBkMode(HDC dc) {
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject *object = FindDC(dc);
  return object != nullptr ? object->bkMode : 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject *object = FindDC(dc);
  if (object == nullptr) return nullptr;
  GdiObject *selected = Find(handle, 0);
  if (selected == nullptr) return nullptr;
  // This returns the previously selected object of the same kind. On a new DC, selecting font F
  // returns the default font, and selecting that back restores it.
  if (selected->type == OBJ_FONT) return std::exchange(object->selectedFont, handle);
  if (selected->type == OBJ_BRUSH) return std::exchange(object->selectedBrush, handle);
  // A DC handle cannot be selected into another DC.
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  if (icon == nullptr) {
    // A null icon is refused before the DC is looked up, so its error wins over a bad DC.
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  GdiObject *object = FindDC(dc);
  if (object == nullptr) return FALSE;
  object->icons.push_back({x, y, icon});
  return TRUE;
}

// Only the icon sizes are known; every other index gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

HDC BeginPaint(HWND window, PAINTSTRUCT *paint) {
  if (paint == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT client{};
  if (!GetClientRect(window, &client)) return nullptr;  // not a window: its error stands
  *paint = PAINTSTRUCT{};
  // Each BeginPaint makes a fresh DC and EndPaint deletes it, so icons drawn in between must be
  // read with Win32RecordedIcons before EndPaint.
  paint->hdc = Win32CreateRecordingDC();
  // The GUI layer has painted the background already.
  paint->fErase = FALSE;
  // The whole client area is reported as needing paint.
  paint->rcPaint = client;
  return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT *paint) {
  if (paint == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // This fails with ERROR_INVALID_HANDLE when paint->hdc was already deleted or never came from
  // BeginPaint.
  return DeleteDC(paint->hdc);
}
