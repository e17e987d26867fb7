// The lines a front end logs when the program starts, the same from the dialog and the console.
#pragma once

// To the file, with date and time: "Program started - Operating system is: <name> Build <n>",
// or "Program started - Unable to determine operating system".
void LogProgramStarted();
// The welcome text of the message list, naming the version of the carried image.
void LogWelcomeLines(int imageVersion);
