// Which key the program works with when several are attached. Process-wide and empty by default:
// then every attached key counts, and the window's one-key rule decides. Chosen once, before the
// update worker starts; read from any thread.
#pragma once
#include "discovery/port_list.h"

#define KEY_SELECTION_TEXT_SIZE 128

// Chooses the key with this USB serial number (compared without regard to ASCII case, as Windows
// compares instance ids). 0, or -1 when serial is null, empty, longer than 127 characters or
// holds a character no instance id can (a control character, a blank, '\' or ',').
int KeySelectionChooseSerial(const char *serial);
// Whether KeySelectionChooseSerial would take this serial number.
bool KeySelectionSerialUsable(const char *serial);
// Chooses the key on COM<portNumber>; once it has been seen with a serial number it is followed
// by that number, wherever it comes back. 0, or -1 when portNumber is not 1 to 255.
int KeySelectionChoosePort(int portNumber);
void KeySelectionClear();
bool KeySelectionActive();
// Whether this key entry is the chosen key: true for every entry while nothing is chosen.
bool KeySelectionMatches(const PortEntry *entry);
// Learns the serial number of a key chosen by its port from a fresh enumeration.
void KeySelectionLearn(const PortList *list);
// "serial number SIM0001", "COM 7" or "" while nothing is chosen: how the user named the key.
void KeySelectionDescribe(char *buffer, int bufferSize);
