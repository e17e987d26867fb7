// The pictures and the icon at the scales desktops use: drawn for the screen's pixels, not
// enlarged from the 100 % rendering.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "app/window/main_dialog.h"
#include "framework/gui/test_pictures.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "win32/win32.h"

namespace {

// One scale to test under: name labels the instance, factor is the text given to the variable, and
// ratio is the device pixel ratio every picture must then report.
struct Scale {
  const char *name;
  const char *factor;  // QT_SCALE_FACTOR
  double ratio;
};

void PrintTo(const Scale &scale, std::ostream *out) { *out << scale.name; }

class Scaled : public DialogTest, public ::testing::WithParamInterface<Scale> {
 protected:
  // The variable is set after the base SetUp and overwritten on each instance, so every run starts
  // the GUI at its own factor.
  void SetUp() override {
    DialogTest::SetUp();
    setenv("QT_SCALE_FACTOR", GetParam().factor, 1);  // read when the GUI starts, at the dialog
  }
};

// Blocks of ratio x ratio pixels that are not all one colour: an enlarged picture has none
// where the drawing has an edge between its 100 % pixels.
int MixedBlocks(const FrameworkPicture &picture, int block) {
  int mixed = 0;
  // Only whole blocks count. The About picture at ratio 2 is 560 x 284 pixels, which gives 280 x
  // 142 blocks of 2.
  for (int y = 0; y + block <= picture.pixelHeight; y += block) {
    for (int x = 0; x + block <= picture.pixelWidth; x += block) {
      const uint32_t first = picture.pixels[static_cast<size_t>(y) * picture.pixelWidth + x];
      bool same = true;
      // The scan of a block stops at its first pixel that differs from its top-left one.
      for (int dy = 0; dy < block && same; ++dy) {
        for (int dx = 0; dx < block && same; ++dx) {
          same = picture.pixels[static_cast<size_t>(y + dy) * picture.pixelWidth + x + dx] == first;
        }
      }
      mixed += same ? 0 : 1;
    }
  }
  return mixed;
}

// The expected pixel size is the logical size times the ratio, rounded. At 1.5, 128 x 70 becomes
// 192 x 105.
void ExpectSharp(HWND window, int width, int height, double ratio) {
  FrameworkPicture picture{};
  ASSERT_TRUE(FrameworkPictureOf(window, &picture));
  EXPECT_EQ(picture.width, width);
  EXPECT_EQ(picture.height, height);
  EXPECT_DOUBLE_EQ(picture.ratio, ratio);
  EXPECT_EQ(picture.pixelWidth, static_cast<int>(std::lround(width * ratio)));
  EXPECT_EQ(picture.pixelHeight, static_cast<int>(std::lround(height * ratio)));
  // Only at ratio 2 does each 2 x 2 block cover exactly one 100 % pixel, so more than 20 mixed
  // blocks rule out an enlarged copy.
  if (ratio == 2) {
    EXPECT_GT(MixedBlocks(picture, 2), 20) << "a 100 % picture made twice as large";
  }
}

TEST_P(Scaled, PicturesAndIconAreDrawnForTheScreensPixels) {
  const double ratio = GetParam().ratio;
  bool aboutSeen = false;
  onNestedDialog([&](HWND about) {
    aboutSeen = true;
    ExpectSharp(GetDlgItem(about, IDC_ABOUT_PICTURE), 280, 142, ratio);
    FrameworkClick(GetDlgItem(about, IDOK));
  });
  runMainDialog([&](HWND dialog) {
    HWND picture = nullptr;
    // This keeps the last bitmap static in the child order.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) picture = child;
    }
    ASSERT_NE(picture, nullptr);
    ExpectSharp(picture, 128, 70, ratio);
    std::vector<int> sizes = FrameworkIconPixelSizes(dialog);
    for (int size : {16, 32}) {
      // At 1.5 the icon needs drawings of 24 and 48 px.
      const int pixels = static_cast<int>(std::lround(size * ratio));
      EXPECT_NE(std::find(sizes.begin(), sizes.end(), pixels), sizes.end())
          << "no drawing of the icon at " << pixels << " px";
    }
    SendMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);  // the About box
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  // This shows that the nested handler ran and checked the About picture.
  EXPECT_TRUE(aboutSeen);
}

INSTANTIATE_TEST_SUITE_P(Scales, Scaled,
                         ::testing::Values(Scale{"At100", "1", 1.0}, Scale{"At150", "1.5", 1.5},
                                           Scale{"At200", "2", 2.0}),
                         [](const ::testing::TestParamInfo<Scale> &info) { return std::string(info.param.name); });

}  // namespace
