// The system menu's items and the About box reached through it.
#include <gtest/gtest.h>

#include <memory>

#include "app/user_paths.h"
#include "app/window/main_dialog.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "support/qt_keys.h"
#include "win32/win32.h"

namespace {

class SystemMenu : public DialogTest {};

TEST_F(SystemMenu, RightClickOffersStandardItemsThenAboutShowsTheProgram) {
  std::vector<std::pair<UINT, std::string>> items;
  bool aboutShown = false;
  onNestedDialog([&](HWND about) {
    aboutShown = true;
    EXPECT_EQ(look(about, 0).text, "About VARovu Viz 2.0 Ididur Idudari");
    EXPECT_EQ(text(about, IDC_ABOUT_TITLE), "VARovu Viz 2.0 Ididur Idudari V 3.0");
    EXPECT_EQ(text(about, IDC_ABOUT_VERSION), "Firmware version 1.46");
    Look link = look(about, IDC_ABOUT_WEBSITE);
    EXPECT_EQ(link.foreground, Rgb(238, 48, 36));
    EXPECT_TRUE(link.fontUnderline);
    Look title = look(about, IDC_ABOUT_TITLE);
    EXPECT_TRUE(title.fontBold);
    EXPECT_EQ(title.background, kRgbWhite);
    EXPECT_EQ(look(about, IDC_ABOUT_VERSION).foreground, Rgb(128, 128, 128));
    FrameworkClick(GetDlgItem(about, IDOK));
  });
  runMainDialog([&](HWND dialog) {
    FrameworkAfter(100, [&] {
      items = FrameworkOpenMenuItems();
      FrameworkChooseOpenMenuItem(IDM_ABOUTBOX);
    });
    FrameworkRightClick(dialog, 700, 130);  // the dialog's face, right of the status line
    EXPECT_TRUE(aboutShown);
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  std::vector<std::pair<UINT, std::string>> expected = {{SC_RESTORE, "&Restore (grayed)"},
                                                        {SC_MOVE, "&Move"},
                                                        {SC_SIZE, "&Size (grayed)"},
                                                        {SC_MINIMIZE, "Mi&nimize"},
                                                        {SC_MAXIMIZE, "Ma&ximize (grayed)"},
                                                        {0, ""},
                                                        {SC_CLOSE, "&Close\tAlt+F4"},
                                                        {0, ""},
                                                        {IDM_ABOUTBOX, "About VARovu Viz 2.0 Ididur Idudari ..."},
                                                        {0, ""},
                                                        {IDM_OPENLOGDIR, "Open Log File Directory"}};
  EXPECT_EQ(items, expected);
}

TEST_F(SystemMenu, AltSpaceOpensItAndOpenLogFileDirectoryOpensTheLogFolder) {
  const std::string record = recordOpener();
  std::vector<std::pair<UINT, std::string>> items;
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitFor([&] { return look(dialog, IDOK).focused; }, 5000));
    // Armed once the wait is over, so it cannot fire before the menu it chooses from is open.
    FrameworkAfter(100, [&] {
      items = FrameworkOpenMenuItems();
      FrameworkChooseOpenMenuItem(IDM_OPENLOGDIR);
    });
    FrameworkPressKey(keys::kSpace, keys::kAlt, " ");
    EXPECT_TRUE(waitFor([&] { return !fileLines(record).empty(); }, 5000));
    EXPECT_FALSE(dialogEnded());
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  ASSERT_FALSE(items.empty()) << "Alt+Space opened no menu";
  EXPECT_EQ(items.back(), (std::pair<UINT, std::string>{IDM_OPENLOGDIR, "Open Log File Directory"}));
  // The folder of the log file, with its separator, as one argument.
  std::string logPath = g_szLogFilePath;
  ASSERT_NE(logPath.rfind('/'), std::string::npos);
  EXPECT_EQ(fileLines(record), std::vector<std::string>{logPath.substr(0, logPath.rfind('/') + 1)});
}

class AboutBox : public DialogTest {};

TEST_F(AboutBox, TheWebAddressOpensInTheBrowserAndEscapeClosesTheBox) {
  const std::string record = recordOpener();
  std::string address;
  bool shown = false;
  // Shared with a timer that may fire after the test has moved on.
  auto closedByEscape = std::make_shared<bool>(false);
  onNestedDialog([&](HWND about) {
    shown = true;
    Look separator = look(about, IDC_ABOUT_SEPARATOR);
    EXPECT_EQ(separator.text, std::string(43, '_'));
    EXPECT_EQ(separator.foreground, Rgb(128, 128, 128));
    EXPECT_EQ(separator.background, kRgbWhite);
    Look version = look(about, IDC_ABOUT_VERSION);
    EXPECT_EQ(version.foreground, Rgb(128, 128, 128));
    EXPECT_EQ(version.background, kRgbWhite);

    // Another text is no link; clicked first, so anything it started would be recorded first.
    FrameworkClick(GetDlgItem(about, IDC_ABOUT_WEBSITE_LABEL));
    address = text(about, IDC_ABOUT_WEBSITE);
    FrameworkClick(GetDlgItem(about, IDC_ABOUT_WEBSITE));
    EXPECT_TRUE(waitFor([&] { return !fileLines(record).empty(); }, 5000));
    EXPECT_TRUE(look(about, 0).visible);

    FrameworkPressKey(keys::kEscape, keys::kNoModifier, "\x1b");
    // Escape ends the box's loop as soon as this returns; should it not, this closes it after a while.
    *closedByEscape = true;
    FrameworkAfter(3000, [closedByEscape, about] {
      if (!IsWindow(about)) return;
      *closedByEscape = false;
      FrameworkClick(GetDlgItem(about, IDOK));
    });
  });
  runMainDialog([&](HWND dialog) {
    SendMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(*closedByEscape);
    EXPECT_FALSE(dialogEnded());
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  ASSERT_EQ(address.rfind("www.", 0), 0u) << address;
  EXPECT_EQ(fileLines(record), std::vector<std::string>{"http://" + address});
}

}  // namespace
