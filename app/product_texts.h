// The program's product name, release text and window title.
#pragma once

#define PRODUCT_NAME "VARovu Viz 2.0 Ididur Idudari"
// What the user calls the key in every text.
#define KEY_PRODUCT_NAME "REDere Zud 2.0"
#define RELEASE_TEXT_SIZE 200
#define TITLE_TEXT_SIZE 200

extern char g_szReleaseText[RELEASE_TEXT_SIZE];
extern char g_szTitleText[TITLE_TEXT_SIZE];

const char *GetProductName();
// The release number follows from the carried image's application type and version word.
void FormatReleaseText(int appType, int version);
// "<product name> V <release text>", kept in g_szTitleText.
const char *GetProductTitle();
