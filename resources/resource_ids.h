// Ids of the program's resources and of the controls in its dialogs.
#pragma once

#define IDD_ABOUTBOX 100
#define IDD_MAIN_DIALOG 102
#define IDR_MAINFRAME 128
#define IDB_MAIN_PICTURE 138
#define IDB_ABOUT_PICTURE 146

#define IDS_OPENLOGDIR 102

#define IDC_STATIC (-1)

// Main dialog
#define IDC_CONNECTION 1002
#define IDC_STATUS 1003
#define IDC_START_UPDATE 1004
#define IDC_KEY_FIRMWARE 1005
#define IDC_KEY_BOOTLOADER 1006
#define IDC_LOG_LIST 1014
#define IDC_IMAGE_VERSION 1032

// About box
#define IDC_ABOUT_SEPARATOR 1021
#define IDC_ABOUT_WEBSITE 1023
#define IDC_ABOUT_TITLE 1024
#define IDC_ABOUT_WEBSITE_LABEL 1025
#define IDC_ABOUT_LEGAL 1026
#define IDC_ABOUT_PICTURE 1027
#define IDC_ABOUT_PANEL 1028
#define IDC_ABOUT_SUPPORT_LABEL 1029
#define IDC_ABOUT_SUPPORT_PHONE 1030
#define IDC_ABOUT_VERSION 1031
// Made by the main dialog beside its template, under the status line.
#define IDC_UPDATE_PROGRESS 1033
// The line under the status after a failed run: the engine's last step and its reason.
#define IDC_FAIL_DETAIL 1034
