/*
 * Checks the INF parser that turns a driver package's text into devices, each a resolved
 * description paired with one hardware id. InfParseDevices reads text in memory and InfReadDevices
 * reads a file path. Both fill the caller's vector and return 0, or a negative code on failure.
 * Describe flattens each result into one line so a single vector comparison checks content and
 * order together.
 */
#include "win32/inf_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using win32impl::InfDevice;
using win32impl::InfParseDevices;
using win32impl::InfReadDevices;

namespace {

// Joins description and hardware id with " | " in the parser's order, so a wrong field or a wrong
// order both show up as one differing line.
std::vector<std::string> Describe(const std::vector<InfDevice> &devices) {
  std::vector<std::string> lines;
  for (const InfDevice &device : devices) lines.push_back(device.description + " | " + device.hardwareId);
  return lines;
}

}  // namespace

TEST(InfFile, ReadsEveryDecoratedModelsSectionWithItsResolvedDescription) {
  const char *text =
      "[Version]\r\nSignature=\"$Windows NT$\"\r\n"
      "[manufacturer]\r\n%Maker%=Models,NTamd64 ; comment\r\n"
      "[Models]\r\n%Dev% = Install, USB\\VID_1209&PID_0007\r\n"
      "[Models.NTamd64]\r\n\"Plain name\"=Install,USB\\VID_ABCD&PID_0001, USB\\Class_02\r\n"
      "[Models.NTarm64]\r\n%Dev%=Install,USB\\VID_0000&PID_0000\r\n"
      "[Strings]\r\nMaker=\"Quillon Labs\"\r\nDEV=\"Key; with semicolon\"\r\n";
  std::vector<InfDevice> devices;
  // Only Models and Models.NTamd64 are read, in that order. The lowercase [manufacturer] header
  // and the key DEV still match, a ';' inside a quoted value is kept while the trailing comment is
  // dropped, and one model line with two ids gives two devices.
  ASSERT_EQ(InfParseDevices(text, &devices), 0);
  // NTarm64 is not named in [Manufacturer], so it is no models section of this package.
  EXPECT_EQ(Describe(devices),
            (std::vector<std::string>{"Key; with semicolon | USB\\VID_1209&PID_0007",
                                      "Plain name | USB\\VID_ABCD&PID_0001", "Plain name | USB\\Class_02"}));
}

TEST(InfFile, WithoutManufacturerOrHardwareIdsThereIsNoDevice) {
  std::vector<InfDevice> devices;
  // A missing [Manufacturer] gives -1. A model line with no id after its install section gives 0
  // and no devices, so failure and empty stay distinct.
  EXPECT_EQ(InfParseDevices("[Version]\nClass=Ports\n", &devices), -1);
  EXPECT_EQ(InfParseDevices("[Manufacturer]\nM=Models\n[Models]\nName=Install\n", &devices), 0);
  EXPECT_TRUE(devices.empty());
  // Empty ids, quoted or not, name no device (found by fuzz_inf_file).
  EXPECT_EQ(InfParseDevices("[Manufacturer]\nM=Models\n[Models]\nName=Install,,\"\", ,USB\\X\n", &devices), 0);
  EXPECT_EQ(Describe(devices), (std::vector<std::string>{"Name | USB\\X"}));
  EXPECT_EQ(InfParseDevices("", nullptr), -1);
}

TEST(InfFile, TheShippedPackageNamesTheKey) {
  std::vector<InfDevice> devices;
  // The package as the build makes it, with the key's configured ids.
  ASSERT_EQ(InfReadDevices(VUROVA2_BUILD_DIR "/INF/VURova2/DUDido2Divuv.inf", &devices), 0);
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices[0].description, "REDere Zud 2.0");
  char hardwareId[32];
  // With VID 0x1209 and PID 0x0007 this would give USB\VID_1209&PID_0007, which is 21 characters
  // plus the NUL, inside 32 bytes.
  std::snprintf(hardwareId, sizeof hardwareId, "USB\\VID_%04X&PID_%04X", KEY_USB_VID, KEY_USB_PID);
  EXPECT_EQ(devices[0].hardwareId, hardwareId);
  // A path that cannot be opened gives -2, distinct from the parse failure -1.
  EXPECT_EQ(InfReadDevices("/nonexistent/x.inf", &devices), -2);
}
