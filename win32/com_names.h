// Internal to win32/: the COM name database. A device instance id gets its COM number the first
// time it is seen and keeps it for the life of the process, so a key that comes back under a new
// tty name keeps its COM number. The same record numbers the device for the configuration
// manager (DEVINST).
#pragma once
#include <string>
#include <vector>
#include "win32/setupapi.h"
#include "win32/sysfs.h"

namespace win32impl {

constexpr int kMaxComNumber = 9999;

struct ComName {
  int comNumber = 0;
  DEVINST devInst = 0;
};

// Numbers for the given ids, in the same order. Ids not yet known get the lowest free numbers,
// handed out in sorted order of the ids, so a given set of devices always gets the same numbers.
std::vector<ComName> ComNamesFor(const std::vector<std::string> &instanceIds);
// The instance id recorded for a DEVINST.
bool ComNameDeviceId(DEVINST devInst, std::string *instanceId);

struct PresentPort {
  SysfsPort port;
  ComName name;
};
// The serial ports present now, each with its COM number.
std::vector<PresentPort> PresentComPorts();
// The present port that holds comNumber.
bool FindPresentComPort(int comNumber, PresentPort *port);

// "COM7", "\\.\COM12" (either case of "COM"): the number, or 0 for any other name.
int ParseComName(const char *name);

}  // namespace win32impl
