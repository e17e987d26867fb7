// vurova2-udev-rule <package.inf> <rule file>: the device rule of a driver package, as
// "/InstallDriver" writes it, for the package that ships it under lib/udev/rules.d.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "win32/inf_file.h"
#include "win32/udev_rule.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <package.inf> <rule file>\n", argv[0]);
    return 64;
  }
  std::vector<win32impl::InfDevice> devices;
  std::string rule;
  if (win32impl::InfReadDevices(argv[1], &devices) != 0 ||
      win32impl::UdevRuleFromDevices(devices, argv[1], &rule) != 0) {
    std::fprintf(stderr, "%s: no device rule can be made from this package\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << rule;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
