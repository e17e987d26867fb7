// The message list's keys, on the main dialog's own list shown and focused for the test (the
// product keeps it hidden).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "support/qt_keys.h"
#include "win32/clipboard_host.h"
#include "win32/win32.h"

namespace {

using Lines = std::vector<std::string>;

// Runs the real main dialog and drives its hidden message list directly.
class DataList : public DialogTest {
 protected:
  // The dialog's list, shown and focused, once the dialog's own lines have arrived.
  static HWND ShowList(HWND dialog) {
    // The list is shown first because the product keeps it hidden. The focus check makes sure the
    // key presses in the tests act on the list.
    EXPECT_TRUE(waitForStatus(dialog, "Please connect one VUDire Key"));
    HWND list = GetDlgItem(dialog, IDC_LOG_LIST);
    ShowWindow(list, SW_SHOW);
    SetFocus(list);
    EXPECT_TRUE(look(dialog, IDC_LOG_LIST).focused);
    return list;
  }
  // LB_RESETCONTENT comes first, so each call replaces the whole list, and an empty vector leaves
  // it empty.
  static void Fill(HWND list, const Lines &lines) {
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const std::string &line : lines) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  // Asks each index with LB_GETSEL, where a positive reply means selected. The result is ascending
  // whatever order the selection was made in.
  static std::vector<int> Selected(HWND list) {
    std::vector<int> selected;
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      if (SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) selected.push_back(i);
    }
    return selected;
  }
};

struct ClipboardCase {
  const char *name;
  std::vector<int> select;  // in the order the lines are selected
  int key;                  // keys::kC or keys::kX
  bool clipboardUnavailable;
  // "before" means the clipboard was left as seeded; an empty string means it was emptied.
  const char *clipboard;  // afterwards; "before" is what it held
  Lines remaining;
};

TEST_F(DataList, CtrlCCopiesAndCtrlXCutsTheSelectedLinesInOrder) {
  const Lines five = {"l0", "l1", "l2", "l3", "l4"};
  // The {4, 1} case yields "l1\r\nl4\r\n": lines follow list order, not selection order, and each
  // ends with CRLF. When the clipboard is unavailable it keeps "before", yet a cut still removes
  // the lines.
  const ClipboardCase cases[] = {
      {"two lines picked last first", {4, 1}, keys::kC, false, "l1\r\nl4\r\n", five},
      {"nothing selected empties it", {}, keys::kC, false, "", five},
      {"cut of the middle lines", {1, 2, 3}, keys::kX, false, "l1\r\nl2\r\nl3\r\n", {"l0", "l4"}},
      {"cut of nothing", {}, keys::kX, false, "", five},
      {"copy while held elsewhere", {2}, keys::kC, true, "before", five},
      {"cut while held elsewhere still deletes", {1, 2, 3}, keys::kX, true, "before", {"l0", "l4"}},
  };
  runMainDialog([&](HWND dialog) {
    HWND list = ShowList(dialog);
    for (const ClipboardCase &c : cases) {
      SCOPED_TRACE(c.name);
      Fill(list, five);
      // With wParam TRUE, LB_SETSEL adds the index in lParam to the selection.
      for (int index : c.select) SendMessageA(list, LB_SETSEL, TRUE, index);
      // Seeded each time so that an untouched clipboard can be told from an emptied one.
      setClipboardText("before");
      Win32SetClipboardUnavailable(c.clipboardUnavailable);
      // The text passed is the control character that Ctrl with that letter produces.
      FrameworkPressKey(c.key, keys::kControl, c.key == keys::kC ? "\x03" : "\x18");
      // Reset right away so that the clipboard read below and later cases are not blocked.
      Win32SetClipboardUnavailable(false);
      EXPECT_EQ(clipboardText(), c.clipboard);
      EXPECT_EQ(listLines(dialog), c.remaining);
      EXPECT_TRUE(look(dialog, IDC_LOG_LIST).focused);
    }
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

TEST_F(DataList, CtrlASelectsEveryLineAndOtherCtrlKeysMoveNothing) {
  runMainDialog([&](HWND dialog) {
    HWND list = ShowList(dialog);
    // The dialog's own lines are there: all of them, caret kept.
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    // At least eight lines that the dialog wrote itself.
    ASSERT_GE(count, 8);
    // The caret is put at 2 so that the check after Ctrl+A shows select-all leaves it there.
    SendMessageA(list, LB_SETSEL, TRUE, 2);
    SendMessageA(list, LB_SETCARETINDEX, 2, 0);
    FrameworkPressKey(keys::kA, keys::kControl, "\x01");
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), count);
    EXPECT_EQ(SendMessageA(list, LB_GETCARETINDEX, 0, 0), 2);

    // An empty list: Ctrl+A must neither add lines nor fail.
    Fill(list, {});
    FrameworkPressKey(keys::kA, keys::kControl, "\x01");
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 0);

    Fill(list, {"apple", "banana", "cherry"});
    SendMessageA(list, LB_SETSEL, TRUE, 0);
    SendMessageA(list, LB_SETCARETINDEX, 0, 0);
    // Ctrl+B, Ctrl+End and Ctrl+Down must leave both the selection and the caret at index 0.
    FrameworkPressKey(keys::kB, keys::kControl, "\x02");
    FrameworkPressKey(keys::kEnd, keys::kControl, nullptr);
    FrameworkPressKey(keys::kDown, keys::kControl, nullptr);
    EXPECT_EQ(Selected(list), std::vector<int>{0});
    EXPECT_EQ(SendMessageA(list, LB_GETCARETINDEX, 0, 0), 0);
    // The same letter without Ctrl does move to the line it starts.
    FrameworkPressKey(keys::kB, keys::kNoModifier, "b");
    // 'b' moves the caret to "banana" at index 1, and the selection follows it.
    EXPECT_EQ(SendMessageA(list, LB_GETCARETINDEX, 0, 0), 1);
    EXPECT_EQ(Selected(list), std::vector<int>{1});
    // No key in this test removed or changed a line.
    EXPECT_EQ(listLines(dialog), (Lines{"apple", "banana", "cherry"}));
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

}  // namespace
