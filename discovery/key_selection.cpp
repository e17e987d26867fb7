/*
 * Keeps one process-wide key choice behind a mutex: either a serial number or a COM port. A port
 * choice is swapped for that key's serial number once KeySelectionLearn finds it in an
 * enumeration. KeySelectionMatches filters entries by whichever is set. Each Choose call resets
 * the whole record first, so choosing a port drops an earlier serial number and the reverse.
 */
#include "discovery/key_selection.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "language/catalogue.h"

namespace {

struct KeySelection {
  char serial[KEY_SELECTION_TEXT_SIZE];  // the chosen or learned serial number; "" when none
  int port;                              // the chosen COM number until a serial is learned; 0 when none
  bool byPort;                           // the user named a port (kept for the description)
  int namedPort;
};

std::mutex &SelectionLock() {
  // Allocated and never deleted, so the lock stays usable even for calls made while statics are
  // being destroyed.
  static auto *lock = new std::mutex();
  return *lock;
}

KeySelection &Selection() {
  static KeySelection selection{};
  return selection;
}

// ASCII-only case folding: "sim0001" equals "SIM0001", but "SIM0001" against "SIM00010" fails
// where one reaches its terminator and the other does not.
bool SameSerial(const char *a, const char *b) {
  for (;; ++a, ++b) {
    char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 'a' + 'A') : *a;
    char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

}  // namespace

bool KeySelectionSerialUsable(const char *serial) {
  if (serial == nullptr) return false;
  size_t length = std::strlen(serial);
  // At most 127 characters, so the copy into serial always fits with its terminator.
  if (length == 0 || length >= KEY_SELECTION_TEXT_SIZE) return false;
  for (const char *p = serial; *p != '\0'; ++p) {
    auto c = static_cast<unsigned char>(*p);
    // Rejects control characters, the blank, DEL and every byte above it.
    if (c <= 0x20 || c >= 0x7F || c == '\\' || c == ',') return false;
  }
  return true;
}

int KeySelectionChooseSerial(const char *serial) {
  if (!KeySelectionSerialUsable(serial)) return -1;
  std::lock_guard<std::mutex> guard(SelectionLock());
  KeySelection &selection = Selection();
  selection = KeySelection{};
  std::snprintf(selection.serial, sizeof selection.serial, "%s", serial);
  return 0;
}

int KeySelectionChoosePort(int portNumber) {
  if (portNumber < 1 || portNumber > 255) return -1;
  std::lock_guard<std::mutex> guard(SelectionLock());
  KeySelection &selection = Selection();
  selection = KeySelection{};
  selection.port = portNumber;
  selection.byPort = true;
  selection.namedPort = portNumber;
  return 0;
}

void KeySelectionClear() {
  std::lock_guard<std::mutex> guard(SelectionLock());
  Selection() = KeySelection{};
}

bool KeySelectionActive() {
  std::lock_guard<std::mutex> guard(SelectionLock());
  return Selection().serial[0] != '\0' || Selection().port != 0;
}

bool KeySelectionMatches(const PortEntry *entry) {
  if (entry == nullptr) return false;
  std::lock_guard<std::mutex> guard(SelectionLock());
  const KeySelection &selection = Selection();
  // A serial number, chosen or learned, is checked first; the port counts only while no serial
  // number is set.
  if (selection.serial[0] != '\0') return SameSerial(entry->serialNumber, selection.serial);
  if (selection.port != 0) return entry->portNumber == selection.port;
  return true;
}

void KeySelectionLearn(const PortList *list) {
  if (list == nullptr) return;
  std::lock_guard<std::mutex> guard(SelectionLock());
  KeySelection &selection = Selection();
  // Only an unlearned port choice has anything to learn; after success port is 0, so later calls
  // return here.
  if (selection.port == 0) return;
  for (const PortEntry &entry : list->entries) {
    // The first match wins; a key on that port without a serial number leaves the port choice in
    // force.
    if (entry.inUse && PortEntryHasKeyIds(&entry) && entry.portNumber == selection.port &&
        entry.serialNumber[0] != '\0') {
      std::snprintf(selection.serial, sizeof selection.serial, "%s", entry.serialNumber);
      selection.port = 0;
      return;
    }
  }
}

void KeySelectionDescribe(char *buffer, int bufferSize) {
  if (buffer == nullptr || bufferSize <= 0) return;
  std::lock_guard<std::mutex> guard(SelectionLock());
  const KeySelection &selection = Selection();
  // byPort survives KeySelectionLearn, which zeroes port, so namedPort keeps the number: after
  // choosing COM 7 and learning its serial number, the text stays "COM 7".
  if (selection.byPort)
    std::snprintf(buffer, static_cast<size_t>(bufferSize), "COM %d", selection.namedPort);
  else if (selection.serial[0] != '\0')
    std::snprintf(buffer, static_cast<size_t>(bufferSize), N_("serial number %s"), selection.serial);
  else
    buffer[0] = '\0';
}
