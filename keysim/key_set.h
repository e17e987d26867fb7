// Several simulated keys on one hub, made alike by vurova2-keysim --keys and by tests: each
// key's configuration, faults and USB identity.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "keysim/device_tree.h"
#include "keysim/key_logic.h"

namespace keysim {

// How long a restart takes unless told: a key that leaves the bus is away longer than one that
// restarts in place.
int DefaultRestartMs(bool reenumerates);

// The serial number of key `index` (from 0) of a set whose first key has `first`: the default
// SIM0001 counts up (SIM0002, SIM0003 ...), any other serial gets 2, 3 ... appended, and keys
// without a serial number stay without (the port path tells them apart).
std::string NthKeySerial(const std::string &first, int index);

// The extra time each of `count` keys spends off the bus in a re-enumerating restart: steps in a
// seeded shuffle in which no key keeps its own place, so keys that leave together come back in
// another order than they were plugged in and take each other's ttyACM names, as the kernel may
// hand them out. All zero for one key; restartMs plus the largest stays a second clear of the 13 s
// the program waits for a key to come back.
std::vector<int> RestartStagger(int count, int restartMs, uint64_t seed);

struct KeySetSpec {
  int count = 1;
  KeyConfig config;
  KeyFaults faults;
  int faultyKey = 0;               // 1..count: only that key plays the faults; 0: every key
  std::string serial = "SIM0001";  // the first key's
  uint64_t staggerSeed = 1;
};

struct KeyPlan {
  KeyConfig config;
  KeyFaults faults;
  UsbSerialIdentity identity;  // no port path: each device reserves a free one
};

// The keys of the set, in plug-in order; empty when count is below 1 or faultyKey names no key.
std::vector<KeyPlan> PlanKeys(const KeySetSpec &spec);

}  // namespace keysim
