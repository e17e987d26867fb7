// Internal to win32/: on Linux the driver store's counterpart is the udev rules folder. A driver
// package's hardware ids become one rule that gives the logged-in user the devices' ports and
// keeps ModemManager from probing them.
#pragma once
#include <string>
#include <vector>

#include "win32/inf_file.h"

namespace win32impl {

#define UDEV_RULE_NO_DEVICE (-1)  // the package names no device
#define UDEV_RULE_BAD_ID (-2)     // an id that is no USB vendor and product id (or would break the rule)

// The rule's text for the package `infFileName` serving `devices`. 0 or a negative code above;
// nothing is written to `rule` on failure.
int UdevRuleFromDevices(const std::vector<InfDevice> &devices, const std::string &infFileName, std::string *rule);
// "70-<package name in lower case>.rules": before the rules that act on "uaccess" (73) and
// before ModemManager's (77, 80), which read what this rule sets.
std::string UdevRuleFileName(const std::string &infFileName);
// <VUROVA2_UDEV_RULES_DIR> (default /etc/udev/rules.d).
std::string UdevRulesFolder();
// The program UdevReloadRules runs: <VUROVA2_UDEVADM> in a test build (empty: none), else udevadm
// from the system's own folders (never through PATH: it runs as root); empty when there is none.
std::string UdevadmProgram();
// Asks udev to read its rules again and to replay the tty devices, so a key already plugged in
// gets the new rule. A missing or failing udevadm changes nothing for the caller: the rule is in
// place for the next plug-in.
void UdevReloadRules();
// Whether this process may change the system's device setup: <VUROVA2_ELEVATED> 1 or 0 when
// set, else whether the effective user is root.
bool ProcessMayChangeDeviceSetup();

}  // namespace win32impl
