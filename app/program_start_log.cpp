/*
 * Writes the program's start lines: the operating system to the log file, the product title with
 * its carried firmware to the file, and the welcome text to the message list. LogProgramVersions
 * builds its line on GetProductTitle, which uses the release text, so FormatReleaseText must run
 * before it.
 */
#include "app/program_start_log.h"
#include "language/catalogue.h"

#include <cstdint>

#include "app/product_texts.h"
#include "key/firmware_image.h"
#include "key/versions.h"
#include "logging/logger.h"
#include "platform/os_name.h"

#define OS_NAME_SIZE 1000

void LogProgramStarted() {
  int major = 0, minor = 0, build = 0, platform = 0, productType = 0;
  char name[OS_NAME_SIZE];
  // When the name cannot be found, the file gets the fallback line and no build number.
  if (GetOperatingSystemName(&major, &minor, &build, &platform, &productType, name, sizeof name) != 0) {
    LogText(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Program started - Unable to determine operating system");
    return;
  }
  LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Program started - Operating system is: %s Build %d", name, build);
}

void LogProgramVersions(int imageAppType, int imageVersion) {
  char version[32];
  FormatVersionNumber(static_cast<uint32_t>(imageVersion), version, sizeof version);
  // The test note is appended only for the generated test image; otherwise an empty string leaves
  // the line as it is.
  LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "%s - carries %s firmware %s%s", GetProductTitle(),
            AppTypeName(imageAppType), version, FirmwareImageIsTestImage() ? TEST_BUILD_NOTE : "");
}

void LogWelcomeLines(int imageVersion) {
  char version[32];
  FormatVersionNumber(static_cast<uint32_t>(imageVersion), version, sizeof version);
  LogFormat(LOG_TO_LIST, N_("Welcome to the %s."), GetProductName());
  LogFormat(LOG_TO_LIST, N_("This utility loads version %s of the %s firmware "), version, KEY_PRODUCT_NAME);
  // The single-space lines give the list its blank rows between paragraphs.
  LogText(LOG_TO_LIST, " ");
  LogFormat(LOG_TO_LIST, N_("Insert %s into any available USB port to begin."), KEY_PRODUCT_NAME);
  LogText(LOG_TO_LIST, " ");
  LogText(LOG_TO_LIST, N_("NOTE - Future versions of this utility will replace this window with a"));
  LogText(LOG_TO_LIST, N_("       simplified status line."));
  LogText(LOG_TO_LIST, " ");
}
