// The product name, the release text derived from the carried image, and the title.
#include <gtest/gtest.h>

#include <string>

#include "app/product_texts.h"

namespace {

TEST(ProductTexts, ReleaseTextFollowsTheImagesTypeAndVersion) {
  struct Case {
    int appType;
    int version;
    const char *expected;
  } cases[] = {
      {129, 0x102E, "3.0"},
      {129, 4140, "1.0"},
      {129, 4142, "3.0"},
      {129, 0x102F, "4.0"},                             // no high bits: the low bits count
      {129, 0x902E, "3.0"},                             // engineering build of release 3
      {129, 0x2000 | 4143, "FW Type 0x81 Ver 0x302f"},  // a high bit and beyond 4142
      {129, 0x8000 | 0x1FFF, "FW Type 0x81 Ver 0x9fff"},
      {130, 0x102E, "FW Type 0x82 Ver 0x102e"},
      {1, 0x0005, "FW Type 0x01 Ver 0x0005"},
  };
  for (const Case &c : cases) {
    FormatReleaseText(c.appType, c.version);
    EXPECT_STREQ(c.expected, g_szReleaseText) << c.appType << " " << c.version;
  }
}

TEST(ProductTexts, TitleIsNameVAndReleaseTextBeforeAndAfterItIsKnown) {
  EXPECT_STREQ("VARovu Viz 2.0 Ididur Idudari", GetProductName());
  EXPECT_STREQ("VARovu Viz 2.0 Ididur Idudari V ", GetProductTitle());
  FormatReleaseText(129, 0x102E);
  EXPECT_STREQ("VARovu Viz 2.0 Ididur Idudari V 3.0", GetProductTitle());
  EXPECT_EQ(static_cast<const char *>(g_szTitleText), GetProductTitle());
  FormatReleaseText(7, 0x1234);
  EXPECT_STREQ("VARovu Viz 2.0 Ididur Idudari V FW Type 0x07 Ver 0x1234", GetProductTitle());
}

}  // namespace
