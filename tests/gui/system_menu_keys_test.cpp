// The system menu from the keyboard without Alt+Space, which many desktops keep for themselves.
#include <gtest/gtest.h>

#include "app/user_paths.h"
#include "app/window/main_dialog.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "support/qt_keys.h"
#include "win32/win32.h"

namespace {

// One row per test case. `name` is what PrintTo prints and what the instantiation uses as the test
// name.
struct MenuKey {
  const char *name;
  int key;
  int modifiers;
  int focusedId;  // the control with the focus when the key is pressed
};

// Lets gtest print the row's name instead of its bytes.
void PrintTo(const MenuKey &row, std::ostream *out) { *out << row.name; }

class SystemMenuKey : public DialogTest, public ::testing::WithParamInterface<MenuKey> {};

TEST_P(SystemMenuKey, OpensTheSystemMenuAtTheFocusedControl) {
  const MenuKey &row = GetParam();
  // Choosing Open Log File Directory then leaves the folder it opened in the record file.
  const std::string record = recordOpener();
  // Start Update can take the focus only while it is enabled, which needs an updatable key.
  if (row.focusedId == IDC_START_UPDATE) addKey(UpdatableKey());
  std::vector<std::pair<UINT, std::string>> items;
  bool placed = false;
  int x = 0, y = 0;
  runMainDialog([&](HWND dialog) {
    if (row.focusedId == IDC_START_UPDATE) {
      ASSERT_TRUE(waitFor([&] { return look(dialog, IDC_START_UPDATE).enabled; }));
      SetFocus(GetDlgItem(dialog, IDC_START_UPDATE));
    }
    ASSERT_TRUE(waitFor([&] { return look(dialog, row.focusedId).focused; }, 5000));
    // Armed before the key press: the menu the key opens is read, located and answered from this
    // timer while it is open.
    FrameworkAfter(100, [&] {
      items = FrameworkOpenMenuItems();
      placed = FrameworkOpenMenuPlace(dialog, &x, &y);
      FrameworkChooseOpenMenuItem(IDM_OPENLOGDIR);
    });
    FrameworkPressKey(row.key, row.modifiers, nullptr);
    // The script writes only when it runs, so a line shows that the chosen item's command reached
    // the program.
    EXPECT_TRUE(waitFor([&] { return !fileLines(record).empty(); }, 5000));
    Look focused = look(dialog, row.focusedId);
    EXPECT_TRUE(placed);
    EXPECT_EQ(x, focused.x);
    // The menu must open at the focused control's bottom-left corner.
    EXPECT_EQ(y, focused.y + focused.height);
    // Choosing the item must leave the dialog running.
    EXPECT_FALSE(dialogEnded());
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  ASSERT_GE(items.size(), 3u) << "the key opened no menu";
  // The About item stands third from the end, and Open Log File Directory last.
  EXPECT_EQ(items[items.size() - 3],
            (std::pair<UINT, std::string>{IDM_ABOUTBOX, "About VARovu Viz 2.0 Ididur Idudari ..."}));
  EXPECT_EQ(items.back(), (std::pair<UINT, std::string>{IDM_OPENLOGDIR, "Open Log File Directory"}));
  std::string logPath = g_szLogFilePath;
  // The opener gets the log file's folder with its trailing slash: for "/tmp/d/log.txt",
  // rfind('/') + 1 keeps "/tmp/d/".
  EXPECT_EQ(fileLines(record), std::vector<std::string>{logPath.substr(0, logPath.rfind('/') + 1)});
}

INSTANTIATE_TEST_SUITE_P(Keys, SystemMenuKey,
                         ::testing::Values(MenuKey{"ShiftF10OnExit", keys::kF10, keys::kShift, IDOK},
                                           MenuKey{"MenuKeyOnExit", keys::kMenu, keys::kNoModifier, IDOK},
                                           MenuKey{"MenuKeyOnStartUpdate", keys::kMenu, keys::kNoModifier,
                                                   IDC_START_UPDATE}),
                         [](const ::testing::TestParamInfo<MenuKey> &info) { return std::string(info.param.name); });

}  // namespace
