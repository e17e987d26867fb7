#include "app/product_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "key/key_protocol.h"

char g_szReleaseText[RELEASE_TEXT_SIZE];
char g_szTitleText[TITLE_TEXT_SIZE];

const char *GetProductName() { return PRODUCT_NAME; }

void FormatReleaseText(int appType, int version) {
  int low = version & 0x1FFF;
  memset(g_szReleaseText, 0, sizeof g_szReleaseText);
  // Release 1 of the utility carried version 4140 of its application.
  if (appType == KEY_APP_TYPE_RUV && (low == version || low <= 4142))
    snprintf(g_szReleaseText, sizeof g_szReleaseText, "%d.0", low - 4139);
  else
    snprintf(g_szReleaseText, sizeof g_szReleaseText, "FW Type 0x%02x Ver 0x%04x", appType, version);
}

const char *GetProductTitle() {
  memset(g_szTitleText, 0, sizeof g_szTitleText);
  // "%s V %s" with the name and the release text, cut at the buffer and always terminated.
  std::string title = std::string(GetProductName()) + " V " + g_szReleaseText;
  memcpy(g_szTitleText, title.data(), std::min(title.size(), sizeof g_szTitleText - 1));
  return g_szTitleText;
}
