/*
 * Tests the GDI layer: RGB packing and the fixed system palette, creating brushes and fonts and
 * reading them back through GetObjectA, and the deletion rules for dead, foreign, stock and
 * selected handles. It also checks that handles stay distinct across threads, that each DC keeps
 * its own text and background state, and that drawn icons are recorded per DC. Recording DCs come
 * from Win32CreateRecordingDC, and Win32RecordedIcons reads back what was drawn on them. An object
 * selected into a DC cannot be deleted until it is swapped out or the DC is deleted. Stock objects
 * survive DeleteObject. BeginPaint and EndPaint create and delete a recording DC for a window's
 * client area.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "win32/gdi.h"
#include "win32/gdi_host.h"
#include "win32/kernel.h"
#include "win32/window.h"

namespace {

// Turns a bare integer into a handle that the GDI calls never issued, so tests can pass handles
// that are unknown to them.
HGDIOBJ Fake(uintptr_t value) { return reinterpret_cast<HGDIOBJ>(value); }

TEST(GdiColors, RgbPacksRedLowAndTheClassicPaletteIsFixed) {
  const COLORREF color = RGB(0x12, 0x34, 0x56);
  // Red is the low byte: 0x12 | 0x34<<8 | 0x56<<16 gives 0x00563412, and the top byte stays zero.
  EXPECT_EQ(color, 0x00563412u);
  EXPECT_EQ(GetRValue(color), 0x12);
  EXPECT_EQ(GetGValue(color), 0x34);
  EXPECT_EQ(GetBValue(color), 0x56);

  struct Case {
    int index;
    COLORREF color;
  } cases[] = {
      {COLOR_BTNFACE, RGB(240, 240, 240)},
      {COLOR_3DFACE, RGB(240, 240, 240)},
      {COLOR_BTNTEXT, RGB(0, 0, 0)},
      {COLOR_WINDOW, RGB(255, 255, 255)},
      {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
      {COLOR_GRAYTEXT, RGB(109, 109, 109)},
      {COLOR_HIGHLIGHT, RGB(0, 120, 215)},
      {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
      {99, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GetSysColor(c.index), c.color) << c.index;
    HBRUSH brush = GetSysColorBrush(c.index);
    // Index 99 is not in the palette, so GetSysColor gives 0 and there is no brush for it.
    if (c.index == 99) {
      EXPECT_EQ(brush, nullptr);
      continue;
    }
    LOGBRUSH logBrush{};
    // A system brush reads back like any created brush, and its colour must match GetSysColor for
    // the same index.
    ASSERT_EQ(GetObjectA(brush, sizeof(logBrush), &logBrush), static_cast<int>(sizeof(logBrush))) << c.index;
    EXPECT_EQ(logBrush.lbColor, c.color) << c.index;
  }
}

TEST(GdiObjects, BrushesAndFontsReadBackWhatMadeThem) {
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  ASSERT_NE(brush, nullptr);
  // Prefilled with nonzero values so the test shows that GetObjectA writes every field, including
  // zeroing lbHatch.
  LOGBRUSH logBrush{99, 0, 7};
  EXPECT_EQ(GetObjectA(brush, sizeof(logBrush), &logBrush), static_cast<int>(sizeof(LOGBRUSH)));
  EXPECT_EQ(logBrush.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(logBrush.lbColor, RGB(1, 2, 3));
  EXPECT_EQ(logBrush.lbHatch, 0u);
  EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));

  // Arguments in order: italic TRUE, underline FALSE, strikeout TRUE. The negative height is kept
  // as given rather than converted.
  HFONT font = CreateFontA(-13, 0, 0, 0, FW_BOLD, TRUE, FALSE, TRUE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Sans");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
  LOGFONTA logFont{};
  EXPECT_EQ(GetObjectA(font, sizeof(logFont), &logFont), static_cast<int>(sizeof(LOGFONTA)));
  EXPECT_EQ(logFont.lfHeight, -13);
  EXPECT_EQ(logFont.lfWeight, FW_BOLD);
  EXPECT_EQ(logFont.lfItalic, 1);
  EXPECT_EQ(logFont.lfUnderline, 0);
  EXPECT_EQ(logFont.lfStrikeOut, 1);
  // DEFAULT_PITCH | FF_SWISS reads back as FF_SWISS alone, which holds because DEFAULT_PITCH is
  // zero.
  EXPECT_EQ(logFont.lfPitchAndFamily, FF_SWISS);
  EXPECT_STREQ(logFont.lfFaceName, "Sans");

  // The indirect form keeps every field; the face name is cut to fit and always terminated.
  logFont.lfWeight = FW_NORMAL;
  // Fills the face name with no terminator, so the copy must cut it to LF_FACESIZE - 1 characters
  // and add the NUL itself.
  std::memset(logFont.lfFaceName, 'x', sizeof(logFont.lfFaceName));
  HFONT copy = CreateFontIndirectA(&logFont);
  LOGFONTA readBack{};
  ASSERT_GT(GetObjectA(copy, sizeof(readBack), &readBack), 0);
  EXPECT_EQ(readBack.lfWeight, FW_NORMAL);
  EXPECT_EQ(readBack.lfHeight, -13);
  EXPECT_EQ(std::string(readBack.lfFaceName), std::string(LF_FACESIZE - 1, 'x'));
  // An 80-character face name gets the same treatment: LF_FACESIZE - 1 'y' characters, then a
  // terminator.
  HFONT longName = CreateFontA(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::string(80, 'y').c_str());
  ASSERT_GT(GetObjectA(longName, sizeof(readBack), &readBack), 0);
  EXPECT_EQ(std::string(readBack.lfFaceName), std::string(LF_FACESIZE - 1, 'y'));

  // A null buffer asks for the size; a short one gets nothing.
  EXPECT_EQ(GetObjectA(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
  SetLastError(0);
  // One byte short of a LOGFONTA. The 0x55 fill shows the buffer is left untouched on failure.
  std::vector<char> shortBuffer(sizeof(LOGFONTA) - 1, '\x55');
  EXPECT_EQ(GetObjectA(font, static_cast<int>(shortBuffer.size()), shortBuffer.data()), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(shortBuffer[0], '\x55');
  EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);

  for (HGDIOBJ object : {static_cast<HGDIOBJ>(brush), font, copy, longName}) EXPECT_TRUE(DeleteObject(object));
}

TEST(GdiObjects, DeleteFailsCleanlyForWhatIsNotALiveObject) {
  HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  ASSERT_TRUE(DeleteObject(brush));
  HDC dc = Win32CreateRecordingDC();
  struct Case {
    const char *what;
    HGDIOBJ object;
  } cases[] = {
      {"null", nullptr},
      {"deleted", brush},
      {"never issued", Fake(0x7FFFFFF0)},
      {"freed-memory pattern", Fake(0xFEEEFEEE)},
      {"a DC", dc},
  };
  for (const Case &c : cases) {
    SetLastError(0);
    EXPECT_FALSE(DeleteObject(c.object)) << c.what;
    EXPECT_NE(GetLastError(), 0u) << c.what;
    // Skipped for the DC because GetObjectType answers OBJ_DC for it, as checked after the loop.
    if (c.object != dc) {
      EXPECT_EQ(GetObjectType(c.object), 0u) << c.what;
      LOGBRUSH logBrush;
      EXPECT_EQ(GetObjectA(c.object, sizeof(logBrush), &logBrush), 0) << c.what;
    }
  }
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_DC));
  // DeleteDC refuses a brush, and a second DeleteDC on the same DC fails because the first one
  // ended it.
  EXPECT_FALSE(DeleteDC(brush));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
}

TEST(GdiObjects, StockBrushesSurviveDeleteObject) {
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  ASSERT_NE(face, nullptr);
  // A stock brush reports success on delete yet stays live. GetSysColorBrush keeps returning the
  // same handle, and a different one for each index.
  EXPECT_TRUE(DeleteObject(face));
  EXPECT_EQ(GetObjectType(face), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
  EXPECT_NE(GetSysColorBrush(COLOR_WINDOW), face);
}

TEST(GdiObjects, HandlesFromManyThreadsAreDistinct) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  // Each thread writes only its own inner vector, so the threads share no container while they
  // run.
  std::vector<std::vector<HGDIOBJ>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kEach; ++i) {
        HGDIOBJ object =
            (i % 2) ? CreateSolidBrush(RGB(t, i, 0)) : CreateFontA(i, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "F");
        made[t].push_back(object);
        // With i = 0, 3, 6, 9 this deletes indices 0, 1, 3, 4. Each handle is deleted at most
        // once, and it already exists because i / 2 <= i.
        if (i % 3 == 0) {
          EXPECT_TRUE(DeleteObject(made[t][i / 2]));  // races creations elsewhere
        }
      }
    });
  }
  for (auto &thread : threads) thread.join();
  std::set<HGDIOBJ> seen;
  for (const auto &list : made) {
    for (HGDIOBJ object : list) EXPECT_TRUE(seen.insert(object).second);
  }
  // 4 threads * 200 = 800 distinct handles, deleted ones included. So no handle value is issued
  // twice during the run, even after a delete.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(seen.count(nullptr), 0u);
}

// Gives each test a fresh recording DC and deletes it afterwards.
class GdiDC : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dc = Win32CreateRecordingDC();
    ASSERT_NE(m_dc, nullptr);
  }
  void TearDown() override { DeleteDC(m_dc); }
  HDC m_dc = nullptr;
};

TEST_F(GdiDC, StartsBlackOnOpaqueWhiteAndSettersReturnThePreviousValue) {
  EXPECT_EQ(GetTextColor(m_dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(m_dc), RGB(255, 255, 255));
  EXPECT_EQ(GetBkMode(m_dc), OPAQUE);

  EXPECT_EQ(SetTextColor(m_dc, RGB(10, 20, 30)), RGB(0, 0, 0));
  EXPECT_EQ(SetTextColor(m_dc, RGB(40, 50, 60)), RGB(10, 20, 30));
  EXPECT_EQ(GetTextColor(m_dc), RGB(40, 50, 60));
  EXPECT_EQ(SetBkColor(m_dc, RGB(1, 1, 1)), RGB(255, 255, 255));
  EXPECT_EQ(GetBkColor(m_dc), RGB(1, 1, 1));
  EXPECT_EQ(SetBkMode(m_dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(m_dc, 7), 0);  // not a mode: nothing changes
  EXPECT_EQ(GetBkMode(m_dc), TRANSPARENT);

  // Another DC has its own state.
  HDC other = Win32CreateRecordingDC();
  EXPECT_EQ(GetTextColor(other), RGB(0, 0, 0));
  EXPECT_EQ(GetBkMode(other), OPAQUE);
  DeleteDC(other);
}

TEST_F(GdiDC, BadDcAnswersTheFailureValues) {
  HDC gone = Win32CreateRecordingDC();
  ASSERT_TRUE(DeleteDC(gone));
  HBRUSH brush = CreateSolidBrush(0);
  // Null, a deleted DC and a brush passed as a DC all get the failure values: CLR_INVALID for
  // colours, 0 for the mode, null for a selection.
  for (HDC dc : {static_cast<HDC>(nullptr), gone, static_cast<HDC>(brush)}) {
    EXPECT_EQ(SetTextColor(dc, 5), CLR_INVALID);
    EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
    EXPECT_EQ(SetBkColor(dc, 5), CLR_INVALID);
    EXPECT_EQ(GetBkColor(dc), CLR_INVALID);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
    EXPECT_EQ(GetBkMode(dc), 0);
    EXPECT_EQ(SelectObject(dc, brush), nullptr);
    // DrawIcon fails on a bad DC before recording anything, so nothing shows up under that handle.
    EXPECT_FALSE(DrawIcon(dc, 0, 0, Fake(0x1234)));
    EXPECT_TRUE(Win32RecordedIcons(dc).empty());
  }
  DeleteObject(brush);
}

TEST_F(GdiDC, SelectObjectSwapsFontsAndBrushesAndKeepsThemAlive) {
  HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Sans");
  HBRUSH brush = CreateSolidBrush(RGB(5, 5, 5));

  // The first font selected returns the DC's default font, which is a real OBJ_FONT object that
  // can be selected back later.
  HGDIOBJ defaultFont = SelectObject(m_dc, font);
  ASSERT_NE(defaultFont, nullptr);
  EXPECT_EQ(GetObjectType(defaultFont), static_cast<DWORD>(OBJ_FONT));
  HGDIOBJ defaultBrush = SelectObject(m_dc, brush);
  EXPECT_EQ(GetObjectType(defaultBrush), static_cast<DWORD>(OBJ_BRUSH));
  // Selecting a brush leaves the font alone, and a second selection returns the first.
  HFONT second = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Sans");
  // The second font selection returns the first font, not the default, so selecting the brush left
  // the font slot alone.
  EXPECT_EQ(SelectObject(m_dc, second), font);

  // Neither a DC nor an unknown handle can be selected, and the selection stays.
  HDC other = Win32CreateRecordingDC();
  EXPECT_EQ(SelectObject(m_dc, other), nullptr);
  EXPECT_EQ(SelectObject(m_dc, Fake(0xFEEEFEEE)), nullptr);
  DeleteDC(other);

  // What is selected cannot be deleted; once restored it can, and the defaults never go.
  EXPECT_FALSE(DeleteObject(second));
  EXPECT_FALSE(DeleteObject(brush));
  // The first font was swapped out by the second, so it is no longer held and can be deleted.
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(SelectObject(m_dc, defaultFont), second);
  EXPECT_EQ(SelectObject(m_dc, defaultBrush), brush);
  EXPECT_TRUE(DeleteObject(second));
  EXPECT_TRUE(DeleteObject(brush));
  // The default font behaves like a stock object: the delete reports success and the handle is
  // still a font afterwards.
  EXPECT_TRUE(DeleteObject(defaultFont));
  EXPECT_EQ(GetObjectType(defaultFont), static_cast<DWORD>(OBJ_FONT));
}

TEST_F(GdiDC, DeletingTheDcReleasesWhatItHeld) {
  HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Sans");
  HDC dc = Win32CreateRecordingDC();
  SelectObject(dc, font);
  EXPECT_FALSE(DeleteObject(font));
  // Deleting the DC drops its selections, which is what lets the font be deleted on the next line.
  ASSERT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(font));
}

TEST_F(GdiDC, DrawIconIsRecordedInOrderPerDc) {
  HICON first = Fake(0x5000);
  HICON second = Fake(0x5004);
  // DrawIcon accepts any non-null icon handle and records it along with its coordinates, negative
  // ones included.
  EXPECT_TRUE(DrawIcon(m_dc, 3, 4, first));
  EXPECT_TRUE(DrawIcon(m_dc, -1, 20, second));
  SetLastError(0);
  // A null icon fails with ERROR_INVALID_CURSOR_HANDLE and is not recorded, which is why only two
  // entries follow.
  EXPECT_FALSE(DrawIcon(m_dc, 0, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);

  auto icons = Win32RecordedIcons(m_dc);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].x, 3);
  EXPECT_EQ(icons[0].y, 4);
  EXPECT_EQ(icons[0].icon, first);
  EXPECT_EQ(icons[1].x, -1);
  EXPECT_EQ(icons[1].y, 20);
  EXPECT_EQ(icons[1].icon, second);

  HDC other = Win32CreateRecordingDC();
  EXPECT_TRUE(Win32RecordedIcons(other).empty());
  DeleteDC(other);
}

TEST(GdiMetrics, IconSizes) {
  struct Case {
    int index;
    int value;
  } cases[] = {{SM_CXICON, 32}, {SM_CYICON, 32}, {SM_CXSMICON, 16}, {SM_CYSMICON, 16}, {0, 0}, {1000, 0}};
  // Only the four icon indices answer with a size. Index 0 and 1000 both give 0.
  for (const Case &c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
}

// Hands every message to DefWindowProcA, so the window does no painting of its own.
LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(GdiPaint, BeginPaintGivesARecordingDcForTheClientAreaAndEndPaintDeletesIt) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = PlainProc;
  windowClass.lpszClassName = "GdiPaintClass";
  ASSERT_NE(RegisterClassExA(&windowClass), 0);
  HWND window = CreateWindowExA(0, "GdiPaintClass", "", WS_POPUP, 10, 20, 150, 90, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  // The paint rectangle is compared with GetClientRect rather than with numbers derived from the
  // 150x90 window size.
  ASSERT_GT(client.right, client.left);

  PAINTSTRUCT paint;
  // The 0x5A fill means every field checked below must have been written by BeginPaint.
  std::memset(&paint, 0x5A, sizeof(paint));
  HDC dc = BeginPaint(window, &paint);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(paint.hdc, dc);
  EXPECT_EQ(paint.rcPaint.left, client.left);
  EXPECT_EQ(paint.rcPaint.top, client.top);
  EXPECT_EQ(paint.rcPaint.right, client.right);
  EXPECT_EQ(paint.rcPaint.bottom, client.bottom);
  EXPECT_EQ(paint.fErase, FALSE);
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_DC));
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_TRUE(DrawIcon(dc, 0, 0, Fake(0x5000)));
  EXPECT_TRUE(EndPaint(window, &paint));
  // EndPaint deletes the DC, so its handle is no longer an object and a second EndPaint with the
  // same struct fails.
  EXPECT_EQ(GetObjectType(dc), 0u);
  EXPECT_FALSE(EndPaint(window, &paint));

  EXPECT_EQ(BeginPaint(window, nullptr), nullptr);
  ASSERT_TRUE(DestroyWindow(window));
  SetLastError(0);
  // Once the window is destroyed, BeginPaint fails and sets ERROR_INVALID_WINDOW_HANDLE.
  EXPECT_EQ(BeginPaint(window, &paint), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  UnregisterClassA("GdiPaintClass", nullptr);
}

}  // namespace
