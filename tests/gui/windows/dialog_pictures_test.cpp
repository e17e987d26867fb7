// A dialog's pictures on Windows follow the dialog's DPI: made for the DPI it starts at, and made
// anew when the system tells it of another (WM_DPICHANGED, as when the window is moved to a
// monitor of another scale), each at its 100 % size times the scale. Runs under Wine in the cross
// build, with the window program's resources.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "framework/gui/dialog.h"
#include "resources/resource_ids.h"
#include "win32/resources.h"

namespace {

constexpr UINT kTemplateId = 900;
constexpr int kMainPicture = 501;
constexpr int kLabel = 502;
constexpr int kAboutPicture = 503;

// The two pictures as the program's dialogs have them (the main one framed and sunken), and a
// label between them.
const DialogItemTemplate kItems[] = {
    {"Static", kMainPicture, WS_CHILD | WS_VISIBLE | WS_BORDER | SS_SUNKEN | SS_BITMAP, 0, "", IDB_MAIN_PICTURE, 7, 7,
     77, 40},
    {"Static", kLabel, WS_CHILD | WS_VISIBLE, 0, "Label", 0, 7, 60, 60, 8},
    {"Static", kAboutPicture, WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, "", IDB_ABOUT_PICTURE, 100, 7, 160, 71},
};
const DialogTemplate kTemplate = {
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 270, 90, "Pictures", "Arial", 10, kItems, 3};

class PictureDialog : public CDialog {
 public:
  explicit PictureDialog(std::function<void(HWND)> body) : CDialog(kTemplateId), body_(std::move(body)) {}

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // As the About box does: a picture raised above the others, so the controls are no longer
    // in template order when the DPI changes.
    ::SetWindowPos(::GetDlgItem(m_hWnd, kAboutPicture), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::PostMessageA(m_hWnd, WM_APP, 0, 0);
    return TRUE;
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_APP) return CDialog::WindowProc(message, wParam, lParam);
    body_(m_hWnd);
    EndDialog(IDOK);
    return 0;
  }

 private:
  std::function<void(HWND)> body_;
};

HBITMAP Shown(HWND dialog, int id) {
  return reinterpret_cast<HBITMAP>(SendDlgItemMessageA(dialog, id, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

SIZE SizeOf(HBITMAP bitmap) {
  BITMAP facts{};
  if (GetObjectA(bitmap, sizeof facts, &facts) == 0) return SIZE{0, 0};
  return SIZE{facts.bmWidth, facts.bmHeight};
}

// 0x00RRGGBB, rows from the top.
std::vector<uint32_t> Pixels(HBITMAP bitmap) {
  const SIZE size = SizeOf(bitmap);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(size.cx) * size.cy);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, size.cy, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != size.cy) pixels.clear();
  for (uint32_t &pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

// The window program's rendering of a picture for `scale` per cent, as its resources hold it.
std::vector<uint32_t> Rendering(WORD id, int scale) {
  HINSTANCE module = GetModuleHandleA(nullptr);
  HBITMAP bitmap = scale == 100 ? LoadBitmapA(module, MAKEINTRESOURCEA(id))
                                : static_cast<HBITMAP>(LoadImageA(module, Win32ScaledBitmapName(id, scale).c_str(),
                                                                  IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap == nullptr) return {};
  std::vector<uint32_t> pixels = Pixels(bitmap);
  DeleteObject(bitmap);
  return pixels;
}

// Sent as the system sends it, with the rectangle it suggests; then what it asked for is done.
void ChangeDpi(HWND dialog, UINT dpi) {
  RECT suggested{};
  GetWindowRect(dialog, &suggested);
  SendMessageA(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

int Scaled(int size, UINT dpi) { return MulDiv(size, static_cast<int>(dpi), 96); }

class DialogPictures : public ::testing::Test {
 protected:
  void SetUp() override { Win32RegisterResource(RT_DIALOG, kTemplateId, &kTemplate); }
};

// `scale` is the rendering the picture must be pixel for pixel, 0 where it is made from one.
struct Step {
  UINT dpi;
  int scale;
};

TEST_F(DialogPictures, FollowTheDpiTheSystemGivesTheDialog) {
  bool ran = false;
  PictureDialog dialog([&](HWND window) {
    ran = true;
    HDC screen = GetDC(nullptr);
    const UINT startDpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    const Step steps[] = {{startDpi, startDpi == 96 ? 100 : 0},
                          {144, 150},
                          {120, 125},
                          {192, 200},
                          {168, 0},  // 175 %: reduced from 200 %
                          {240, 0},  // 250 %: enlarged from 200 %
                          {96, 100}};
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
      const Step &step = steps[i];
      SCOPED_TRACE(testing::Message() << "at " << step.dpi << " DPI");
      const HBITMAP formerMain = Shown(window, kMainPicture);
      const HBITMAP formerAbout = Shown(window, kAboutPicture);
      if (i > 0) ChangeDpi(window, step.dpi);
      struct Picture {
        int control;
        WORD id;
        int width, height;
        HBITMAP former;
      } pictures[] = {{kMainPicture, IDB_MAIN_PICTURE, 128, 70, formerMain},
                      {kAboutPicture, IDB_ABOUT_PICTURE, 280, 142, formerAbout}};
      for (const Picture &picture : pictures) {
        SCOPED_TRACE(picture.id);
        HBITMAP shown = Shown(window, picture.control);
        ASSERT_NE(shown, nullptr);
        const SIZE size = SizeOf(shown);
        EXPECT_EQ(size.cx, Scaled(picture.width, step.dpi));
        EXPECT_EQ(size.cy, Scaled(picture.height, step.dpi));
        if (step.scale != 0) {
          EXPECT_TRUE(Pixels(shown) == Rendering(picture.id, step.scale)) << "not the rendering for " << step.scale;
        }
        if (i > 0) {
          EXPECT_NE(shown, picture.former);
          EXPECT_EQ(GetObjectType(picture.former), 0u) << "the bitmap it replaced is left behind";
        }
      }
      RECT about{};
      GetWindowRect(GetDlgItem(window, kAboutPicture), &about);
      EXPECT_EQ(about.right - about.left, Scaled(280, step.dpi)) << "the picture's static has not its bitmap's size";
      EXPECT_EQ(Shown(window, kLabel), nullptr);
    }
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(ran);
}

}  // namespace
