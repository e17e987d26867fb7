// Dialog templates of the main dialog and the About box. Items are listed in Z order, which is
// also the tab order.
#include "language/catalogue.h"
#include "resources/resource_ids.h"
#include "win32/resources.h"
#include "win32/window.h"

namespace {

// Every control is a visible child of its dialog; the other styles are added to this base.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The main dialog's value fields are bordered edits that can be read and selected but not changed,
// and they scroll sideways for long text.
constexpr DWORD kReadOnlyEdit = kChild | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;
// Centred About texts draw over the white panel.
constexpr DWORD kAboutText = kChild | SS_CENTER;
// Marks the About items as transparent, so the panel under them is painted before they are.
constexpr DWORD kOver = WS_EX_TRANSPARENT;

// Each row gives, in the order DialogItemTemplate takes them, the class, control id, style,
// extended style, text, image id, and then x, y, width and height in dialog units. N_ marks the
// texts meant for the language catalogue.
constexpr DialogItemTemplate kMainItems[] = {
    {"Static", IDC_STATIC, kChild | SS_RIGHT, 0, N_("Connection:"), 0, 7, 11, 71, 8},
    {"Edit", IDC_CONNECTION, kReadOnlyEdit, 0, "", 0, 84, 10, 263, 14},
    {"Static", IDC_STATIC, kChild | SS_BITMAP | SS_SUNKEN | WS_BORDER, WS_EX_STATICEDGE, "", IDB_MAIN_PICTURE, 365, 10,
     77, 40},
    {"Button", IDC_START_UPDATE, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, N_("Start &Update"), 0, 25, 61, 51, 14},
    {"ListBox", IDC_LOG_LIST,
     kChild | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_EXTENDEDSEL | LBS_DISABLENOSCROLL | WS_VSCROLL | WS_BORDER, 0, "",
     0, 362, 51, 8, 9},
    {"Button", IDOK, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, N_("D&one"), 0, 392, 77, 50, 14},
    {"Edit", IDC_STATUS, kReadOnlyEdit, 0, "", 0, 84, 61, 262, 14},
    {"Static", IDC_STATIC, kChild | SS_RIGHT, 0, N_("Key's Firmware:"), 0, 14, 46, 63, 8},
    {"Edit", IDC_KEY_FIRMWARE, kReadOnlyEdit, 0, "", 0, 84, 44, 262, 14},
    {"Static", IDC_STATIC, kChild | SS_RIGHT, 0, N_("Key's Bootloader:"), 0, 17, 28, 61, 8},
    {"Edit", IDC_KEY_BOOTLOADER, kReadOnlyEdit, 0, "", 0, 84, 27, 263, 14},
    {"Static", IDC_IMAGE_VERSION, kChild | SS_LEFT, 0, "Static", 0, 24, 84, 253, 8},
};

// The main window is a visible popup with a caption, system menu and minimize box, and
// WS_EX_APPWINDOW gives it a taskbar button. DS_SETFONT applies the face and size below to every
// item. The item count is derived from the array, so adding a row needs no other change.
constexpr DialogTemplate kMainDialog = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
    WS_EX_APPWINDOW,
    0,
    0,
    451,
    99,
    "VARovu Viz 2.0 Ididur Idudari",
    "Arial",
    10,
    kMainItems,
    static_cast<int>(sizeof kMainItems / sizeof kMainItems[0]),
};

// The web address, phone number and legal line must stay free of '&' (these statics show
// mnemonics) and fit 147 dialog units in the 16-pixel text font.
constexpr DialogItemTemplate kAboutItems[] = {
    // The panel clips the picture raised above it: overlapping siblings otherwise paint over it.
    {"Static", IDC_ABOUT_PANEL, kChild | SS_WHITERECT | WS_CLIPSIBLINGS, WS_EX_DLGMODALFRAME, "", 0, 7, 7, 185, 202},
    {"Static", IDC_ABOUT_PICTURE, kChild | SS_BITMAP, 0, "", IDB_ABOUT_PICTURE, 20, 15, 160, 71},
    {"Static", IDC_ABOUT_TITLE, kAboutText | SS_NOPREFIX, kOver, "VARovu Viz 2.0 Ididur Idudari", 0, 23, 93, 151, 11},
    {"Edit", IDC_ABOUT_VERSION, kChild | ES_CENTER | ES_READONLY | ES_AUTOHSCROLL, kOver, "", 0, 37, 111, 123, 12},
    {"Static", IDC_ABOUT_SEPARATOR, kAboutText | WS_DISABLED, kOver, "___________________________________________", 0,
     25, 123, 147, 8},
    {"Static", IDC_ABOUT_WEBSITE_LABEL, kAboutText, kOver, N_("Product Website:"), 0, 25, 141, 147, 8},
    {"Static", IDC_ABOUT_WEBSITE, kAboutText | SS_NOTIFY, kOver, "www.quillonlabs.example", 0, 25, 152, 147, 8},
    {"Static", IDC_ABOUT_SUPPORT_LABEL, kAboutText, kOver, N_("Customer Support Line:"), 0, 25, 165, 147, 8},
    {"Static", IDC_ABOUT_SUPPORT_PHONE, kAboutText, kOver, "+1 555 0142 300", 0, 25, 176, 147, 8},
    {"Static", IDC_ABOUT_LEGAL, kAboutText, kOver, N_("Copyright 2026 Quillon Labs Ltd."), 0, 25, 196, 147, 8},
    {"Button", IDOK, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0, N_("OK"), 0, 73, 217, 50, 14},
};

// Unlike the main dialog, the About box has no WS_VISIBLE. DS_SETFOREGROUND brings it to the front
// when it is created.
constexpr DialogTemplate kAboutDialog = {
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_CLIPSIBLINGS | DS_SETFOREGROUND | DS_SETFONT,
    0,
    0,
    0,
    199,
    238,
    N_("About VUDire 2.0 Radio Firmware Update - Ver. 2.0"),
    "Arial",
    10,
    kAboutItems,
    static_cast<int>(sizeof kAboutItems / sizeof kAboutItems[0]),
};

// Its constructor runs when this file's static objects are initialised and registers both
// templates under their dialog ids. The templates are constexpr, so they are complete by then.
struct Registration {
  Registration() {
    Win32RegisterResource(RT_DIALOG, IDD_MAIN_DIALOG, &kMainDialog);
    Win32RegisterResource(RT_DIALOG, IDD_ABOUTBOX, &kAboutDialog);
  }
} registration;

}  // namespace
