#include "discovery/port_list.h"
#include <cstdlib>

#include "discovery/key_selection.h"

namespace {

// A key the user did not choose is not there for the program: it is neither counted nor opened.
bool IsKeyEntry(const PortEntry &entry) {
  return entry.inUse && PortEntryHasKeyIds(&entry) && KeySelectionMatches(&entry);
}

}  // namespace

bool PortEntryHasKeyIds(const PortEntry *entry) {
  return entry != nullptr && entry->vendorId == KEY_USB_VID && entry->productId == KEY_USB_PID;
}

PortList *PortListCreate() { return static_cast<PortList *>(std::calloc(1, sizeof(PortList))); }

int PortListCountKeys(const PortList *list) {
  if (!list) return 0;
  int count = 0;
  for (const PortEntry &entry : list->entries) {
    if (IsKeyEntry(entry)) ++count;
  }
  return count;
}

int PortListLowestKeyPort(const PortList *list) {
  if (!list) return 0;
  // Ports from COM300 up are never chosen, though they are counted.
  int lowest = PORT_LIST_CAPACITY;
  for (const PortEntry &entry : list->entries) {
    if (IsKeyEntry(entry) && entry.portNumber < lowest) lowest = entry.portNumber;
  }
  return lowest < PORT_LIST_CAPACITY ? lowest : 0;
}

bool PortListIsKeyPort(const PortList *list, int portNumber) {
  if (!list) return false;
  for (const PortEntry &entry : list->entries) {
    if (entry.portNumber == portNumber && IsKeyEntry(entry)) return true;
  }
  return false;
}

const char *PortListKeySerial(const PortList *list, int portNumber) {
  if (!list) return "";
  for (const PortEntry &entry : list->entries) {
    if (entry.portNumber == portNumber && IsKeyEntry(entry)) return entry.serialNumber;
  }
  return "";
}
