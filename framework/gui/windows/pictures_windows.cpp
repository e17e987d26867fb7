// The dialogs' pictures for the window's DPI. Windows has no SVG renderer to draw them at any
// scale as the Linux side does, so the window program carries each one rendered for the usual
// scales (kWin32BitmapScales); other sizes are made from the nearest with the system's halftone
// stretch, which averages the pixels it takes together.
#include "framework/gui/windows/pictures_windows.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace afx {
namespace {

constexpr UINT kBaseDpi = 96;  // 100 %

// The module's bitmap resource when it has one, else one made from the record's .bmp bytes.
HBITMAP BitmapOf(WORD id) {
  HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
  if (bitmap != nullptr) return bitmap;
  const auto *record = static_cast<const BitmapResource *>(Win32FindResource(RT_BITMAP, id));
  if (record == nullptr || record->size < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPFILEHEADER file;
  std::memcpy(&file, record->bmp, sizeof file);
  if (file.bfType != 0x4D42 || file.bfOffBits >= record->size) return nullptr;
  const auto *info = reinterpret_cast<const BITMAPINFO *>(record->bmp + sizeof(BITMAPFILEHEADER));
  HDC screen = GetDC(nullptr);
  bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, record->bmp + file.bfOffBits, info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

// The picture as the program carries it for `scale` per cent; null when it has no such one.
HBITMAP Rendering(WORD id, int scale) {
  if (scale == 100) return BitmapOf(id);
  const std::string name = Win32ScaledBitmapName(id, scale);
  return static_cast<HBITMAP>(
      LoadImageA(GetModuleHandleA(nullptr), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

SIZE SizeOf(HBITMAP bitmap) {
  BITMAP facts{};
  if (GetObjectA(bitmap, sizeof facts, &facts) == 0) return SIZE{0, 0};
  return SIZE{facts.bmWidth, facts.bmHeight};
}

// The renderings to take for `dpi`, best first: the smallest one at least as large, then the
// larger ones; then the smaller ones, largest first (reduced, a picture keeps its edges, enlarged
// it blurs).
std::vector<int> ScalesFor(UINT dpi) {
  std::vector<int> scales{100};
  scales.insert(scales.end(), std::begin(kWin32BitmapScales), std::end(kWin32BitmapScales));
  auto large = std::find_if(scales.begin(), scales.end(),
                            [dpi](int scale) { return static_cast<UINT>(scale) * kBaseDpi >= dpi * 100; });
  std::vector<int> order(large, scales.end());
  order.insert(order.end(), std::make_reverse_iterator(large), scales.rend());
  return order;
}

// A 24-bit copy of `source` at `size`; null when the system cannot make it.
HBITMAP Stretched(HBITMAP source, SIZE size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  void *bits = nullptr;
  HBITMAP result = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  bool drawn = false;
  if (result != nullptr && from != nullptr && to != nullptr) {
    const SIZE sourceSize = SizeOf(source);
    HGDIOBJ formerFrom = SelectObject(from, source);
    HGDIOBJ formerTo = SelectObject(to, result);
    SetStretchBltMode(to, HALFTONE);
    SetBrushOrgEx(to, 0, 0, nullptr);  // HALFTONE asks for it after the mode is set
    drawn = StretchBlt(to, 0, 0, size.cx, size.cy, from, 0, 0, sourceSize.cx, sourceSize.cy, SRCCOPY) != FALSE;
    SelectObject(to, formerTo);
    SelectObject(from, formerFrom);
  }
  if (to != nullptr) DeleteDC(to);
  if (from != nullptr) DeleteDC(from);
  ReleaseDC(nullptr, screen);
  if (!drawn && result != nullptr) {
    DeleteObject(result);
    result = nullptr;
  }
  return result;
}

}  // namespace

UINT WindowDpi(HWND window) {
  using GetDpiForWindowCall = UINT(WINAPI *)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowCall>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr) {
    const UINT dpi = getDpiForWindow(window);
    if (dpi != 0) return dpi;
  }
  HDC dc = GetDC(window);
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
  if (dc != nullptr) ReleaseDC(window, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

HBITMAP PictureForDpi(WORD id, UINT dpi) {
  if (dpi == 0) dpi = kBaseDpi;
  SIZE base{0, 0};
  if (const auto *record = static_cast<const BitmapResource *>(Win32FindResource(RT_BITMAP, id))) {
    base = SIZE{record->width, record->height};
  } else if (HBITMAP plain = BitmapOf(id)) {
    base = SizeOf(plain);
    DeleteObject(plain);
  }
  if (base.cx <= 0 || base.cy <= 0) return nullptr;
  const SIZE wanted{MulDiv(base.cx, static_cast<int>(dpi), kBaseDpi), MulDiv(base.cy, static_cast<int>(dpi), kBaseDpi)};
  for (int scale : ScalesFor(dpi)) {
    HBITMAP source = Rendering(id, scale);
    if (source == nullptr) continue;
    const SIZE size = SizeOf(source);
    if (size.cx == wanted.cx && size.cy == wanted.cy) return source;
    HBITMAP result = Stretched(source, wanted);
    DeleteObject(source);
    return result;
  }
  return nullptr;
}

DialogPictures::~DialogPictures() {
  for (const Picture &picture : pictures_) {
    if (picture.shown != nullptr) DeleteObject(picture.shown);
  }
}

void DialogPictures::Attach(HWND dialog, const DialogTemplate &record, UINT dpi) {
  // Controls are made in template order; found by place, since pictures share IDC_STATIC.
  HWND control = GetWindow(dialog, GW_CHILD);
  for (int i = 0; i < record.itemCount && control != nullptr; ++i, control = GetWindow(control, GW_HWNDNEXT)) {
    if (record.items[i].imageId != 0) pictures_.push_back(Picture{control, record.items[i].imageId, nullptr});
  }
  Show(dpi);
}

void DialogPictures::Show(UINT dpi) {
  for (Picture &picture : pictures_) {
    if (!IsWindow(picture.control)) continue;
    HBITMAP bitmap = PictureForDpi(picture.id, dpi);
    if (bitmap == nullptr) continue;
    // The static sizes itself to the bitmap, from its top-left corner.
    auto former = reinterpret_cast<HBITMAP>(
        SendMessageA(picture.control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (former != nullptr && former != picture.shown) DeleteObject(former);  // a copy the static made
    if (picture.shown != nullptr) DeleteObject(picture.shown);
    picture.shown = bitmap;
  }
}

}  // namespace afx
