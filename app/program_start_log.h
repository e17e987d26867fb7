// The lines a front end logs when the program starts, the same from the dialog and the console.
#pragma once
#include "language/catalogue.h"

// To the file, with date and time: "Program started - Operating system is: <name> Build <n>",
// or "Program started - Unable to determine operating system".
void LogProgramStarted();
// To the file, with date and time: the program's title and the firmware it carries, e.g.
// "VARovu Viz 2.0 Ididur Idudari V 7.0 - carries RUV Ivure Raravazo firmware 1.46", with
// TEST_BUILD_NOTE appended when that is the generated test image. FormatReleaseText must have run.
void LogProgramVersions(int imageAppType, int imageVersion);
#define TEST_BUILD_NOTE N_(" - TEST BUILD: carries the generated test image, not firmware for a real key")
// The welcome text of the message list, naming the version of the carried image.
void LogWelcomeLines(int imageVersion);
