// The built-in firmware image and the version words.
#include <gtest/gtest.h>

#include <cstring>

#include "key/key.h"

namespace {

TEST(FirmwareImageTest, HeaderAndLength) {
  const uint8_t *image = FirmwareImageData();
  ASSERT_EQ(FirmwareImageLength(), 15860u);
  const uint8_t header[10] = {0x12, 0x19, 'K', 'A', 'M', ' ', 0x2E, 0x10, 0x81, 0x00};
  EXPECT_EQ(0, memcmp(image, header, sizeof(header)));
  uint32_t type = 0, version = 0;
  EXPECT_EQ(GetImageTypeAndVersion(image, &type, &version), 0);
  EXPECT_EQ(type, 129u);
  EXPECT_EQ(version, 0x102Eu);
  EXPECT_EQ(GetImageTypeAndVersion(nullptr, &type, &version), -31);
  EXPECT_EQ(GetImageTypeAndVersion(image, nullptr, &version), -31);
  EXPECT_EQ(GetImageTypeAndVersion(image, &type, nullptr), -31);
}

TEST(VersionWordTest, Split) {
  struct Case {
    uint32_t version;
    int major, minor, eng;
  };
  const Case cases[] = {
      {0x102E, 1, 46, 0}, {0x902E, 1, 46, 1}, {0xF000, 7, 0, 1}, {0x0FFF, 0, 4095, 0}, {0x1F102E, 1, 46, 0},
  };
  for (const Case &c : cases) {
    int major = -1, minor = -1, eng = -1;
    EXPECT_EQ(SplitVersion(c.version, &major, &minor, &eng), 0);
    EXPECT_EQ(major, c.major) << std::hex << c.version;
    EXPECT_EQ(minor, c.minor) << std::hex << c.version;
    EXPECT_EQ(eng, c.eng) << std::hex << c.version;
  }
  int v = 0;
  EXPECT_EQ(SplitVersion(1, nullptr, &v, &v), -31);
  EXPECT_EQ(SplitVersion(1, &v, nullptr, &v), -31);
  EXPECT_EQ(SplitVersion(1, &v, &v, nullptr), -31);
}

TEST(VersionWordTest, AppTypeNames) {
  struct Case {
    int32_t code;
    const char *name;
  };
  const Case cases[] = {
      {0, "Unknown application"},
      {1, "Bootloader"},
      {2, "Monitor tool"},
      {3, "Engineering transmitter tool"},
      {4, "Factory Test golden unit"},
      {5, "Factory Test DUT firmware"},
      {16, "Bootloader upgrade util"},
      {128, "Legacy TDM Code"},
      {129, "RUV Ivure Raravazo"},
      {6, "Unknown application code"},
      {130, "Unknown application code"},
      {-1, "Unknown application code"},
  };
  for (const Case &c : cases) EXPECT_STREQ(AppTypeName(c.code), c.name) << c.code;
}

}  // namespace
