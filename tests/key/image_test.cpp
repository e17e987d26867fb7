// The built-in firmware image and the version words.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "key/key.h"

namespace {

// Bytes 6-7 hold the version and bytes 8-9 the type, low byte first: 0x2E,0x10 reads as 0x102E and
// 0x81,0x00 as 129.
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

// Bit 15 is the engineering mark, bits 12-14 the major number and the low 12 bits the minor:
// 0x902E gives 1, 46 and 1, and bits above 15, as in 0x1F102E, are ignored.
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

// Codes outside the table, negative ones included, fall to "Unknown application code", a text
// distinct from the one for code 0.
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

// Major and minor are written in decimal, with "eng" appended when bit 15 is set. A short buffer
// truncates the text and still returns 0, as "1." in three bytes; a null buffer or zero size gives
// -31.
TEST(VersionWordTest, NumbersAreWrittenWithTheirEngineeringMark) {
  struct Case {
    uint32_t version;
    const char *text;
  };
  for (const Case &c : {Case{0x102E, "1.46"}, Case{0x902E, "1.46eng"}, Case{0x0FFF, "0.4095"}}) {
    char text[16] = "x";
    EXPECT_EQ(FormatVersionNumber(c.version, text, sizeof text), 0);
    EXPECT_STREQ(text, c.text);
  }
  char small[3];
  EXPECT_EQ(FormatVersionNumber(0x102E, small, sizeof small), 0);
  EXPECT_STREQ(small, "1.");
  EXPECT_EQ(FormatVersionNumber(0x102E, nullptr, 8), -31);
  EXPECT_EQ(FormatVersionNumber(0x102E, small, 0), -31);
}

// The build refuses an image of a type no key takes, by its own list: it is the table's.
TEST(VersionWordTest, TheBuildAcceptsTheImageTypesTheTableSaysMayBeWritten) {
  std::ifstream file(VUROVA2_SOURCE_DIR "/cmake/FirmwareImage.cmake");
  std::stringstream text;
  text << file.rdbuf();
  std::smatch found;
  std::string cmake = text.str();
  // The regex takes the pipe-separated numbers of the cmake rule `_type MATCHES "^(...)$"`, read
  // from the file in the source tree.
  ASSERT_TRUE(std::regex_search(cmake, found, std::regex(R"(_type MATCHES "\^\(([0-9|]+)\)\$")"))) << cmake;
  std::vector<int32_t> listed;
  std::stringstream codes(found[1].str());
  for (std::string code; std::getline(codes, code, '|');) listed.push_back(std::stoi(code));
  int32_t table[32];
  // The lists are compared in order, so the cmake rule must name the codes in the table's
  // sequence; the count is checked against 32 before it bounds the vector.
  int count = AppTypesMayBeWritten(table, 32);
  ASSERT_LE(count, 32);
  EXPECT_EQ(listed, std::vector<int32_t>(table, table + count));
  // Unknown, bootloader and unlisted codes, negative ones included, must be refused, while the RUV
  // type must be accepted.
  for (int32_t code : {KEY_APP_TYPE_UNKNOWN, KEY_APP_TYPE_BOOTLOADER, 6, 130, -1})
    EXPECT_FALSE(AppTypeMayBeWritten(code));
  EXPECT_TRUE(AppTypeMayBeWritten(KEY_APP_TYPE_RUV));
}

}  // namespace
