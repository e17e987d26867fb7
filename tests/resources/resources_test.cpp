// The program's resources as the dialogs and the GUI layer rely on them: both dialog templates
// with every control, the tab order, the pictures and the icon sizes, the string table.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "win32/resources.h"
#include "win32/resources_host.h"
#include "win32/window.h"

namespace {

// Dialog looks the template up under RT_DIALOG and throws rather than returning null, so an
// unregistered id fails the test with that id in the message instead of crashing on a null
// reference.
const DialogTemplate &Dialog(UINT id) {
  const auto *dialog = static_cast<const DialogTemplate *>(Win32FindResource(RT_DIALOG, id));
  if (dialog == nullptr) throw std::runtime_error("dialog " + std::to_string(id) + " is not registered");
  return *dialog;
}

// Ids lists item ids in template order, which is also the tab order. A styleMask of 0 keeps every
// item; any other mask keeps items having at least one of its bits, so WS_TABSTOP yields just the
// tab stops.
std::vector<int> Ids(const DialogTemplate &dialog, DWORD styleMask = 0) {
  std::vector<int> ids;
  for (int i = 0; i < dialog.itemCount; ++i) {
    if (styleMask == 0 || (dialog.items[i].style & styleMask) != 0) ids.push_back(dialog.items[i].id);
  }
  return ids;
}

// Item returns the first item with the id, or null if there is none. Repeated ids such as
// IDC_STATIC would resolve only to their first occurrence, so the tests look up only ids that
// occur once.
const DialogItemTemplate *Item(const DialogTemplate &dialog, int id) {
  for (int i = 0; i < dialog.itemCount; ++i) {
    if (dialog.items[i].id == id) return &dialog.items[i];
  }
  return nullptr;
}

// Little builds the value from the highest byte down, so it reads little-endian: the bytes 36 00
// 00 00 read with a count of 4 give 54.
unsigned Little(const BYTE *p, int bytes) {
  unsigned value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Big32 reads four bytes most significant first, the byte order PNG uses; the bytes 00 00 00 20
// give 32.
unsigned Big32(const BYTE *p) { return (unsigned(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

TEST(ProgramResources, DialogsHoldEveryControlInTabOrder) {
  struct Case {
    UINT dialog;
    std::vector<int> ids;
    std::vector<int> tabStops;
  } cases[] = {
      {IDD_MAIN_DIALOG,
       {IDC_STATIC, IDC_CONNECTION, IDC_STATIC, IDC_START_UPDATE, IDC_LOG_LIST, IDOK, IDC_STATUS, IDC_STATIC,
        IDC_KEY_FIRMWARE, IDC_STATIC, IDC_KEY_BOOTLOADER, IDC_IMAGE_VERSION},
       {IDC_START_UPDATE, IDOK}},
      {IDD_ABOUTBOX,
       {IDC_ABOUT_PANEL, IDC_ABOUT_PICTURE, IDC_ABOUT_TITLE, IDC_ABOUT_VERSION, IDC_ABOUT_SEPARATOR,
        IDC_ABOUT_WEBSITE_LABEL, IDC_ABOUT_WEBSITE, IDC_ABOUT_SUPPORT_LABEL, IDC_ABOUT_SUPPORT_PHONE, IDC_ABOUT_LEGAL,
        IDOK},
       {IDOK}},
  };
  // The id lists are compared as whole vectors, so a reordered, added or removed control fails, as
  // does a change in which controls are tab stops.
  for (const Case &c : cases) {
    const DialogTemplate &dialog = Dialog(c.dialog);
    EXPECT_EQ(c.ids, Ids(dialog)) << c.dialog;
    EXPECT_EQ(c.tabStops, Ids(dialog, WS_TABSTOP)) << c.dialog;
    EXPECT_STREQ("Arial", dialog.fontName);
    EXPECT_EQ(10, dialog.pointSize);
    EXPECT_TRUE(dialog.style & DS_SETFONT);
    for (int i = 0; i < dialog.itemCount; ++i) {
      const DialogItemTemplate &item = dialog.items[i];
      SCOPED_TRACE(std::to_string(c.dialog) + " item " + std::to_string(i));
      // WS_POPUP is part of the mask but not of the expected value, so a popup item fails this
      // check just as a hidden or non-child item does.
      EXPECT_EQ(WS_CHILD | WS_VISIBLE, item.style & (WS_CHILD | WS_VISIBLE | WS_POPUP));
      EXPECT_TRUE(item.text != nullptr && item.className != nullptr);
      EXPECT_TRUE(item.x >= 0 && item.y >= 0 && item.cx > 0 && item.cy > 0);
      EXPECT_LE(item.x + item.cx, dialog.cx);
      EXPECT_LE(item.y + item.cy, dialog.cy);
    }
  }
}

TEST(ProgramResources, DialogsLookAsTheUserKnowsThem) {
  const DialogTemplate &main = Dialog(IDD_MAIN_DIALOG);
  EXPECT_EQ(451, main.cx);
  EXPECT_EQ(99, main.cy);
  // Masking with all four frame bits and expecting only two means the main dialog has no maximize
  // box and no sizing border.
  EXPECT_EQ(WS_SYSMENU | WS_MINIMIZEBOX, main.style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  EXPECT_TRUE(main.exStyle & WS_EX_APPWINDOW);
  ASSERT_NE(nullptr, Item(main, IDC_START_UPDATE));
  // A button's type sits in the low four bits of its style, so masking with 0xF isolates it.
  // BS_DEFPUSHBUTTON makes Start Update the button that Enter presses.
  EXPECT_EQ(BS_DEFPUSHBUTTON, Item(main, IDC_START_UPDATE)->style & 0xF);
  EXPECT_STREQ("Start &Update", Item(main, IDC_START_UPDATE)->text);
  // The '&' marks the mnemonic letter, so Alt+O presses Done.
  EXPECT_STREQ("D&one", Item(main, IDOK)->text);
  for (int id : {IDC_CONNECTION, IDC_STATUS, IDC_KEY_FIRMWARE, IDC_KEY_BOOTLOADER}) {
    EXPECT_STREQ("Edit", Item(main, id)->className);
    EXPECT_EQ(WS_BORDER | ES_READONLY | ES_AUTOHSCROLL,
              Item(main, id)->style & (WS_BORDER | ES_READONLY | ES_AUTOHSCROLL))
        << id;
  }
  EXPECT_STREQ("ListBox", Item(main, IDC_LOG_LIST)->className);
  // LBS_SORT is part of the mask but not of the expected value, so the log list keeps lines in the
  // order they were added.
  EXPECT_EQ(LBS_EXTENDEDSEL | LBS_NOTIFY, Item(main, IDC_LOG_LIST)->style & (LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_SORT));

  const DialogTemplate &about = Dialog(IDD_ABOUTBOX);
  EXPECT_EQ(199, about.cx);
  EXPECT_EQ(238, about.cy);
  EXPECT_FALSE(about.style & WS_SYSMENU);  // no close box
  // The separator is a disabled static whose text is 43 underscores.
  EXPECT_EQ(std::string(43, '_'), Item(about, IDC_ABOUT_SEPARATOR)->text);
  EXPECT_TRUE(Item(about, IDC_ABOUT_SEPARATOR)->style & WS_DISABLED);
  EXPECT_TRUE(Item(about, IDC_ABOUT_WEBSITE)->style & SS_NOTIFY);
  // Statics without SS_NOPREFIX would turn an '&' of these texts into a mnemonic.
  for (int id : {IDC_ABOUT_WEBSITE, IDC_ABOUT_SUPPORT_PHONE, IDC_ABOUT_LEGAL}) {
    // The text must be non-empty, otherwise the check for '&' on the next line would pass without
    // testing anything.
    EXPECT_GT(strlen(Item(about, id)->text), 0u) << id;
    EXPECT_EQ(nullptr, strchr(Item(about, id)->text, '&')) << id;
  }
}

TEST(ProgramResources, PictureStaticsNameRegisteredBitmaps) {
  struct Case {
    UINT dialog;
    WORD bitmap;
    int width;
    int height;
  } cases[] = {{IDD_MAIN_DIALOG, IDB_MAIN_PICTURE, 128, 70}, {IDD_ABOUTBOX, IDB_ABOUT_PICTURE, 280, 142}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bitmap);
    const DialogTemplate &dialog = Dialog(c.dialog);
    std::set<WORD> pictures;
    for (int i = 0; i < dialog.itemCount; ++i) {
      const DialogItemTemplate &item = dialog.items[i];
      // The equality holds both ways: an item carries a nonzero imageId exactly when it is a
      // Static of type SS_BITMAP, and never otherwise.
      EXPECT_EQ((item.style & SS_TYPEMASK) == SS_BITMAP && !strcmp(item.className, "Static"), item.imageId != 0);
      if (item.imageId != 0) pictures.insert(item.imageId);
    }
    // Every picture static in a dialog must name the same single bitmap, the one listed in the
    // case.
    EXPECT_EQ(std::set<WORD>{c.bitmap}, pictures);

    HBITMAP handle = LoadBitmapA(nullptr, MAKEINTRESOURCEA(c.bitmap));
    // Win32BitmapRecord maps the handle from LoadBitmapA back to the registered record. The
    // ASSERT_NE stops this case if that lookup yields null.
    const BitmapResource *bitmap = Win32BitmapRecord(handle);
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(c.width, bitmap->width);
    EXPECT_EQ(c.height, bitmap->height);
    // The file's own header: "BM", its size, an info header with width, height (bottom-up),
    // 24 bits per pixel, uncompressed, and the pixel rows (padded to 4 bytes) all present.
    const BYTE *bmp = bitmap->bmp;
    // 54 bytes is the 14-byte file header plus the 40-byte info header. The fields read below sit
    // at offsets 2 (file size), 10 (pixel data offset), 18 and 22 (width and height), 28 (bits per
    // pixel) and 30 (compression).
    ASSERT_GE(bitmap->size, 54u);
    EXPECT_EQ(0, memcmp(bmp, "BM", 2));
    EXPECT_EQ(bitmap->size, Little(bmp + 2, 4));
    EXPECT_EQ(unsigned(c.width), Little(bmp + 18, 4));
    EXPECT_EQ(unsigned(c.height), Little(bmp + 22, 4));
    EXPECT_EQ(24u, Little(bmp + 28, 2));
    EXPECT_EQ(0u, Little(bmp + 30, 4));
    // Each row holds 3 bytes per pixel, rounded up to a multiple of 4. A width of 128 gives 384
    // and 280 gives 840, both already multiples of 4, while a width of 5 would give (15 + 3) / 4 *
    // 4 = 16.
    size_t rowBytes = (size_t(c.width) * 3 + 3) / 4 * 4;
    // The file size must equal the pixel offset plus every padded row, so no pixel data is missing
    // and nothing trails the pixels.
    EXPECT_EQ(bitmap->size, Little(bmp + 10, 4) + rowBytes * c.height);
  }
}

TEST(ProgramResources, MainframeIconHasBothSizesAsPng) {
  HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(IDR_MAINFRAME));
  ASSERT_NE(nullptr, icon);
  // A second load of the same icon id returns the same handle.
  EXPECT_EQ(icon, LoadIconA(nullptr, MAKEINTRESOURCEA(IDR_MAINFRAME)));
  const IconResource *record = Win32IconRecord(icon);
  ASSERT_NE(nullptr, record);
  std::set<int> sizes;
  for (int i = 0; i < record->count; ++i) {
    const IconImage &image = record->images[i];
    // 24 bytes covers the 8-byte signature, the 4-byte chunk length, "IHDR", and the width and
    // height at offsets 16 and 20.
    ASSERT_GE(image.size, 24u);
    EXPECT_EQ(0, memcmp(image.png, "\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(0, memcmp(image.png + 12, "IHDR", 4));
    EXPECT_EQ(unsigned(image.width), Big32(image.png + 16));
    EXPECT_EQ(unsigned(image.height), Big32(image.png + 20));
    // The last chunk is IEND, whose type lies 8 bytes before the end of the file because its
    // 4-byte CRC follows it.
    EXPECT_EQ(0, memcmp(image.png + image.size - 8, "IEND", 4));  // the whole file is there
    EXPECT_EQ(image.width, image.height);
    sizes.insert(image.width);
  }
  // Duplicate sizes collapse in the set, so this requires at least one 16-pixel and one 32-pixel
  // square image and no other size.
  EXPECT_EQ((std::set<int>{16, 32}), sizes);
}

// The Windows window program shows a picture at a scale from its rendering for that scale when
// it has one of exactly the size it needs (else it stretches one, and blurs it): the resource
// script names each, and each file is a 24-bit bitmap of the picture's size times the scale.
TEST(ProgramResources, WindowsScriptCarriesEachPictureDrawnForEachScale) {
  // VUROVA2_SOURCE_DIR comes from the build. The script is read from the source tree as a
  // template, with its @...@ placeholders still unreplaced.
  std::ifstream in(VUROVA2_SOURCE_DIR "/resources/windows/vurova2.rc.in");
  ASSERT_TRUE(in) << "no resource script";
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (WORD id : {WORD{IDB_MAIN_PICTURE}, WORD{IDB_ABOUT_PICTURE}}) {
    const auto *record = static_cast<const BitmapResource *>(Win32FindResource(RT_BITMAP, id));
    ASSERT_NE(nullptr, record);
    for (int scale : kWin32BitmapScales) {
      SCOPED_TRACE(Win32ScaledBitmapName(id, scale));
      // The entry must begin a line, name the scaled bitmap, use the BITMAP keyword and quote a
      // path under the resource-directory placeholder. The part after that placeholder is the path
      // relative to resources/.
      const std::string head = "\n" + Win32ScaledBitmapName(id, scale) + " BITMAP \"@VUROVA2_RESOURCE_DIR@/";
      const size_t at = script.find(head);
      ASSERT_NE(std::string::npos, at) << "the script does not name it";
      const size_t start = at + head.size();
      // The path runs up to the next double quote after the placeholder.
      const std::string path = script.substr(start, script.find('"', start) - start);
      std::ifstream file(VUROVA2_SOURCE_DIR "/resources/" + path, std::ios::binary);
      ASSERT_TRUE(file) << path;
      const std::vector<BYTE> bmp((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      ASSERT_GE(bmp.size(), 54u);
      EXPECT_EQ(0, memcmp(bmp.data(), "BM", 2));
      // The scale is in hundredths and the result is rounded to the nearest pixel: a height of 70
      // at 125 gives (8750 + 50) / 100 = 88, and a width of 128 at 150 gives 192.
      EXPECT_EQ(unsigned((record->width * scale + 50) / 100), Little(bmp.data() + 18, 4)) << path;
      EXPECT_EQ(unsigned((record->height * scale + 50) / 100), Little(bmp.data() + 22, 4)) << path;
      EXPECT_EQ(24u, Little(bmp.data() + 28, 2));
      EXPECT_EQ(0u, Little(bmp.data() + 30, 4));
    }
  }
}

TEST(ProgramResources, OpenLogDirectoryString) {
  char text[64];
  // LoadStringA returns the number of characters copied without the terminating NUL, which is the
  // 23 of the expected text.
  EXPECT_EQ(23, LoadStringA(nullptr, IDS_OPENLOGDIR, text, sizeof text));
  EXPECT_STREQ("Open Log File Directory", text);
}

}  // namespace
