// Key discovery: which COM port numbers belong to attached keys.
#pragma once
#include <cstdint>

#include "win32/setupapi.h"
#include "win32/types.h"

#define PORT_LIST_CAPACITY 300

struct PortEntry {
  int32_t productId;
  int32_t vendorId;
  char friendlyName[300];
  char deviceInstanceId[300];
  // The instance part of a USB id when it is the device's own serial number, else empty: the
  // system makes one up (with '&' in it) for a device without a serial number.
  char serialNumber[128];
  bool inUse;
  bool isKey;
  int32_t portNumber;
};

struct PortList {
  PortEntry entries[PORT_LIST_CAPACITY];
};

// Whether the entry's vendor and product ids are the key's. The entry's isKey is set from it; the
// queries below ask it themselves (with inUse) and do not read isKey.
bool PortEntryHasKeyIds(const PortEntry *entry);
// Zero-filled list from malloc, or null when memory is short; the caller releases it with free.
PortList *PortListCreate();
int EnumeratePorts(PortList *list);
int PortListCountKeys(const PortList *list);
int PortListLowestKeyPort(const PortList *list);
bool PortListIsKeyPort(const PortList *list, int portNumber);
// The USB serial number of the key on that port, or "" (never null).
const char *PortListKeySerial(const PortList *list, int portNumber);
// Heap text (array new) of a device registry property, or null; the caller uses delete[].
char *GetDevicePropertyText(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfo, DWORD property);
