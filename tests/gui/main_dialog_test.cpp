// The main dialog as its user sees it, against the real worker and simulated keys.
#include <gtest/gtest.h>

#include "support/gui_fixture.h"
#include "app/published_values.h"
#include "win32/win32.h"

namespace {

class MainDialog : public DialogTest {};

TEST_F(MainDialog, WithNoKeyItAsksForOneAndOffersOnlyExit) {
  runMainDialog([&](HWND dialog) {
    EXPECT_EQ(look(dialog, 0).text, "VARovu Viz 2.0 Ididur Idudari V 3.0");
    EXPECT_EQ(text(dialog, 1032), "Firmware version 1.46");
    ASSERT_TRUE(waitFor([&] { return text(dialog, 1002) == "No VUDire Keys are connected.  "; }));
    EXPECT_EQ(text(dialog, 1003), "Please connect one VUDire Key");
    EXPECT_EQ(text(dialog, 1006), "   ");
    EXPECT_EQ(text(dialog, 1005), "   ");
    Look start = look(dialog, 1004);
    EXPECT_EQ(start.text, "Not Ready");
    EXPECT_FALSE(start.enabled);
    Look exit = look(dialog, IDOK);
    EXPECT_EQ(exit.text, "E&xit");
    EXPECT_TRUE(exit.enabled);
    EXPECT_TRUE(exit.focused);  // the first enabled tab stop
    Look status = look(dialog, 1003);
    EXPECT_EQ(status.background, kButtonFace);
    EXPECT_FALSE(look(dialog, 1014).visible);  // the list is there, but hidden
    // "Arial" is served by its metric twin, so the dialog's units come out as designed.
    EXPECT_EQ(status.fontFamily, "Liberation Sans");
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

TEST_F(MainDialog, StartUpdateRunsToCompletedInGreenWithTheNewVersions) {
  keysim::SimulatedKey &key = addKey(UpdatableKey());
  INT_PTR result = runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    EXPECT_EQ(text(dialog, 1005), "RUV Ivure Raravazo version 1.44");
    EXPECT_EQ(text(dialog, 1006), "Bootloader version 1.32");
    EXPECT_EQ(text(dialog, 1002), "COM " + std::to_string(g_nKeyComPort.load()));
    Look start = look(dialog, 1004);
    EXPECT_EQ(start.text, "Start Update");
    ASSERT_TRUE(start.enabled);

    FrameworkClick(GetDlgItem(dialog, 1004));
    EXPECT_FALSE(look(dialog, IDOK).enabled);  // no leaving mid-flash
    EXPECT_FALSE(look(dialog, 1004).enabled);
    ASSERT_TRUE(waitForStatus(dialog, "Update completed!!"));
    Look status = look(dialog, 1003);
    EXPECT_EQ(status.background, Rgb(0, 128, 0));
    EXPECT_EQ(status.foreground, kRgbWhite);
    EXPECT_EQ(text(dialog, 1005), "RUV Ivure Raravazo version 1.46");
    EXPECT_TRUE(look(dialog, IDOK).enabled);
    EXPECT_FALSE(look(dialog, 1004).enabled);  // until another key comes
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(key.appVersion(), 0x102E);
  EXPECT_TRUE(FrameworkTakeMessageBoxRecords().empty());
}

}  // namespace
