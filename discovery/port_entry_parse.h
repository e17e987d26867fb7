// Turns one device's name and instance id into a PortList entry.
#pragma once
#include "discovery/port_list.h"

// Fills the next free entry from a device's friendly name (or description) and its instance id.
// 0 when an entry was filled; -1 when the device is passed over (no COM number after the first
// "COM" of the name, the list is full, or an argument is null).
int PortListAddDevice(PortList *list, const char *name, const char *deviceInstanceId);
