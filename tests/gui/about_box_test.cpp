// The system menu's items and the About box reached through it.
#include <gtest/gtest.h>

#include "support/gui_fixture.h"
#include "win32/win32.h"

namespace {

class SystemMenu : public DialogTest {};

TEST_F(SystemMenu, RightClickOffersStandardItemsThenAboutShowsTheProgram) {
  std::vector<std::pair<UINT, std::string>> items;
  bool aboutShown = false;
  onNestedDialog([&](HWND about) {
    aboutShown = true;
    EXPECT_EQ(look(about, 0).text, "About VARovu Viz 2.0 Ididur Idudari");
    EXPECT_EQ(text(about, 1024), "VARovu Viz 2.0 Ididur Idudari V 3.0");
    EXPECT_EQ(text(about, 1031), "Firmware version 1.46");
    Look link = look(about, 1023);
    EXPECT_EQ(link.foreground, Rgb(238, 48, 36));
    EXPECT_TRUE(link.fontUnderline);
    Look title = look(about, 1024);
    EXPECT_TRUE(title.fontBold);
    EXPECT_EQ(title.background, kRgbWhite);
    EXPECT_EQ(look(about, 1031).foreground, Rgb(128, 128, 128));
    FrameworkClick(GetDlgItem(about, IDOK));
  });
  runMainDialog([&](HWND dialog) {
    FrameworkAfter(100, [&] {
      items = FrameworkOpenMenuItems();
      FrameworkChooseOpenMenuItem(0x10);
    });
    FrameworkRightClick(dialog, 700, 130);  // the dialog's face, right of the status line
    EXPECT_TRUE(aboutShown);
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  std::vector<std::pair<UINT, std::string>> expected = {
      {SC_RESTORE, "&Restore (grayed)"}, {SC_MOVE, "&Move"}, {SC_SIZE, "&Size (grayed)"},
      {SC_MINIMIZE, "Mi&nimize"}, {SC_MAXIMIZE, "Ma&ximize (grayed)"}, {0, ""}, {SC_CLOSE, "&Close\tAlt+F4"},
      {0, ""}, {0x10, "About VARovu Viz 2.0 Ididur Idudari ..."}, {0, ""}, {0x20, "Open Log File Directory"}};
  EXPECT_EQ(items, expected);
}

}  // namespace
