// The windows as a screen reader reads them, through Qt's accessibility interfaces.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/window/main_dialog.h"
#include "app/worker_test_seams.h"
#include "framework/gui/accessibility.h"
#include "framework/gui/dialog.h"
#include "framework/gui/test_accessibility.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "support/screen_reader_on.h"
#include "win32/resources.h"
#include "win32/win32.h"

namespace {

// Adds to DialogTest two helpers that read what the accessibility layer reports for a dialog's
// windows.
class ScreenReader : public DialogTest {
 public:
  // An id of 0 reads the dialog itself, and any other id is looked up as a child with GetDlgItem.
  // When nothing accessible is found, the expectation fails but a value-initialised
  // FrameworkAccessible is still returned. The caller's later checks then fail on empty fields
  // instead of stopping the test.
  static FrameworkAccessible Read(HWND dialog, int id) {
    FrameworkAccessible accessible{};
    HWND window = id == 0 ? dialog : GetDlgItem(dialog, id);
    EXPECT_TRUE(FrameworkAccessibleOf(window, &accessible)) << "nothing accessible for " << id;
    return accessible;
  }
  // The texts the status line was announced with, in order.
  static std::vector<std::string> Announced(const std::vector<FrameworkAccessibleEvent> &events, HWND window,
                                            const std::string &kind) {
    std::vector<std::string> texts;
    for (const auto &event : events) {
      // Events stay in recorded order and are filtered on both window and kind. The same text
      // announced as a value change and as a text change therefore lands in two separate calls.
      if (event.window == window && event.kind == kind) texts.push_back(event.text);
    }
    return texts;
  }
};

bool Contains(const std::vector<std::string> &texts, const std::string &text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(ScreenReader, BothDialogsAreDialogsAndEachFieldIsNamedByItsLabel) {
  FrameworkAccessible about{};
  // The About box is a modal dialog nested inside the main one, so its hook is registered before
  // the main dialog runs. The hook reads the box and dismisses it with OK, which lets the
  // SendMessageA below return.
  onNestedDialog([&](HWND box) {
    about = Read(box, 0);
    FrameworkClick(GetDlgItem(box, IDOK));
  });
  runMainDialog([&](HWND dialog) {
    FrameworkAccessible main = Read(dialog, 0);
    EXPECT_EQ(main.role, "dialog");
    EXPECT_EQ(main.name, "VARovu Viz 2.0 Ididur Idudari V 3.0");
    const struct {
      int id;
      const char *name;
    } fields[] = {{IDC_CONNECTION, "Connection"},
                  {IDC_KEY_BOOTLOADER, "Key's Bootloader"},
                  {IDC_KEY_FIRMWARE, "Key's Firmware"},
                  {IDC_STATUS, "Status"}};
    // Each field must also appear among the children reported for the dialog, not only name the
    // dialog as its parent, so that a reader walking down from the dialog reaches it.
    std::vector<HWND> children = FrameworkAccessibleChildren(dialog);
    for (const auto &field : fields) {
      FrameworkAccessible read = Read(dialog, field.id);
      EXPECT_EQ(read.role, "text") << field.name;
      EXPECT_EQ(read.name, field.name);
      EXPECT_TRUE(read.readOnly) << field.name;
      EXPECT_EQ(read.parent, dialog) << field.name;
      EXPECT_NE(std::find(children.begin(), children.end(), GetDlgItem(dialog, field.id)), children.end())
          << field.name << " is not reached from the dialog";
    }
    // The status text is set by the dialog's polling, so the test waits for it before comparing it
    // with the accessible text.
    ASSERT_TRUE(waitForStatus(dialog, "Please connect one VUDire Key"));
    EXPECT_EQ(Read(dialog, IDC_STATUS).text, "Please connect one VUDire Key");
    // SendMessageA does not return until the hook above has closed the nested box, so 'about' is
    // filled before the main dialog's OK is clicked.
    SendMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);  // the About box
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  // Checked only after runMainDialog returns, because the lambda that filled it ran inside the
  // nested dialog.
  EXPECT_EQ(about.role, "dialog");
  EXPECT_EQ(about.name, "About VARovu Viz 2.0 Ididur Idudari");
}

// Edits named by what stands before them, as the platform names a dialog's edits.
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
constexpr DWORD kField = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY;
// Each edit follows its label in template order. The rows cover a plain mnemonic, SS_NOPREFIX
// keeping '&' literal while still trimming " :", a doubled '&&' read as one ampersand, a bitmap
// label with no text, and a button before the last edit, which gives no name.
constexpr DialogItemTemplate kLabelledItems[] = {
    {"Static", -1, kLabel | SS_RIGHT, 0, "&Port:", 0, 5, 5, 40, 8},
    {"Edit", 10, kField, 0, "", 0, 50, 5, 80, 12},
    {"Static", -1, kLabel | SS_NOPREFIX, 0, "R&D :", 0, 5, 20, 40, 8},
    {"Edit", 11, kField, 0, "", 0, 50, 20, 80, 12},
    {"Static", -1, kLabel, 0, "Fish && Chips:", 0, 5, 35, 40, 8},
    {"Edit", 12, kField, 0, "", 0, 50, 35, 80, 12},
    {"Static", -1, kLabel | SS_BITMAP, 0, "", 0, 5, 50, 40, 8},
    {"Edit", 13, kField, 0, "", 0, 50, 50, 80, 12},
    {"Button", 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, "&Go:", 0, 5, 65, 40, 14},
    {"Edit", 15, kField, 0, "", 0, 50, 65, 80, 12},
};
// The trailing 10 is the item count and must match kLabelledItems' length.
constexpr DialogTemplate kLabelled = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 140, 90, "Labelled", "Arial", 10, kLabelledItems, 10};
// The template is registered under this id so that CDialog can load it like a compiled resource.
constexpr UINT kLabelledId = 990;

TEST_F(ScreenReader, AnEditIsNamedByTheTextLabelJustBeforeIt) {
  ASSERT_TRUE(Win32RegisterResource(RT_DIALOG, kLabelledId, &kLabelled));
  CDialog dialog(kLabelledId);
  bool shown = false;
  // DoModal blocks until EndDialog, so every check runs inside the shown hook. 'shown' proves the
  // hook ran at all.
  FrameworkSetDialogShownHook([&](HWND window) {
    shown = true;
    const struct {
      int id;
      const char *name;
    } rows[] = {{10, "Port"}, {11, "R&D"}, {12, "Fish & Chips"}, {13, ""}, {15, ""}};
    for (const auto &row : rows) EXPECT_EQ(Read(window, row.id).name, row.name) << row.id;
    // A label's new text is the field's new name.
    SetWindowTextA(GetWindow(GetDlgItem(window, 10), GW_HWNDPREV), "&Serial port:");
    EXPECT_EQ(Read(window, 10).name, "Serial port");
    // A name the program gives wins over the label, and giving none brings the label's back.
    ASSERT_TRUE(AfxSetAccessibleName(GetDlgItem(window, 12), "Menu"));
    EXPECT_EQ(Read(window, 12).name, "Menu");
    ASSERT_TRUE(AfxSetAccessibleName(GetDlgItem(window, 12), nullptr));
    EXPECT_EQ(Read(window, 12).name, "Fish & Chips");
    // Makes DoModal return IDOK, which is checked below.
    dialog.EndDialog(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // Cleared so that later tests showing dialogs do not run these checks.
  FrameworkSetDialogShownHook(nullptr);
  EXPECT_TRUE(shown);
}

// One parameter row: a name that also becomes the test's name suffix, whether a failure is forced,
// and the final status expected.
struct Ending {
  const char *name;
  bool failImage;  // the run fails before it talks to the key
  const char *status;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const Ending &ending, std::ostream *out) { *out << ending.name; }

class StatusSpoken : public ScreenReader, public ::testing::WithParamInterface<Ending> {};

TEST_P(StatusSpoken, EachStatusTheLineShowsIsAnnouncedUpToTheOutcome) {
  const Ending &ending = GetParam();
  addKey(UpdatableKey());
  // Recording starts before the dialog exists, so the status line's first announcements are
  // captured.
  ASSERT_TRUE(FrameworkRecordAccessibleEvents());
  TurnScreenReaderOn();
  HWND status = nullptr;
  runMainDialog([&](HWND dialog) {
    status = GetDlgItem(dialog, IDC_STATUS);
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    if (ending.failImage) UpdateWorkerFailNextAllocation();
    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
    // A whole flash can take long, hence the 60-second limit.
    ASSERT_TRUE(waitForStatus(dialog, ending.status, 60000));
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  std::vector<FrameworkAccessibleEvent> events = FrameworkTakeAccessibleEvents();
  // Each kind is checked on its own. Both kinds must carry the first prompt and the progress text,
  // including its trailing space, and must end with the outcome.
  for (const char *kind : {"value", "text"}) {
    std::vector<std::string> texts = Announced(events, status, kind);
    // Asserted so that back() below is never called on an empty vector.
    ASSERT_FALSE(texts.empty()) << "no " << kind << " event for the status line among " << events.size();
    EXPECT_TRUE(Contains(texts, "Click 'Start Update' to begin.")) << kind;
    EXPECT_TRUE(Contains(texts, "Upgrading key to ver 1.46 ")) << kind;
    EXPECT_EQ(texts.back(), ending.status) << kind;
  }
}

// The name lambda gives the cases the suffixes Completed and Failed.
INSTANTIATE_TEST_SUITE_P(Outcomes, StatusSpoken,
                         ::testing::Values(Ending{"Completed", false, "Update completed!!"},
                                           Ending{"Failed", true,
                                                  "Update failed - Unable to open firmware image file"}),
                         [](const ::testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

}  // namespace
