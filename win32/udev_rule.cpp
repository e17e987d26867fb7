#include "win32/udev_rule.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "win32/system_programs.h"
#include "win32/test_seams.h"

extern char **environ;

namespace win32impl {
namespace {

struct UsbId {
  std::string vendor, product, interface;  // lower-case hexadecimal, as sysfs shows them
};

bool TakeHex(const std::string &text, size_t *at, size_t digits, std::string *value) {
  if (text.size() - *at < digits) return false;
  std::string hex = text.substr(*at, digits);
  for (char &c : hex) {
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  *value = hex;
  *at += digits;
  return true;
}

bool TakeWord(const std::string &text, size_t *at, const char *word) {
  size_t length = strlen(word);
  if (text.size() - *at < length || strncasecmp(text.c_str() + *at, word, length) != 0) return false;
  *at += length;
  return true;
}

// "USB\VID_hhhh&PID_hhhh", optionally "&MI_hh" (one interface of a composite device). Nothing
// else is taken: only hexadecimal digits reach the rule, so no quote, comma, glob or line break
// can change what it matches.
bool ParseUsbId(const std::string &hardwareId, UsbId *id) {
  size_t at = 0;
  if (!TakeWord(hardwareId, &at, "USB\\VID_") || !TakeHex(hardwareId, &at, 4, &id->vendor) ||
      !TakeWord(hardwareId, &at, "&PID_") || !TakeHex(hardwareId, &at, 4, &id->product))
    return false;
  id->interface.clear();
  if (at < hardwareId.size() && (!TakeWord(hardwareId, &at, "&MI_") || !TakeHex(hardwareId, &at, 2, &id->interface)))
    return false;
  return at == hardwareId.size();
}

// A description only ever lands in a comment; a line break there would end the comment.
std::string CommentText(const std::string &text) {
  std::string safe;
  for (char c : text) safe += isprint(static_cast<unsigned char>(c)) ? c : '?';
  return safe;
}

std::string BaseName(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int RunAndWait(const std::string &program, const std::vector<std::string> &arguments) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int UdevRuleFromDevices(const std::vector<InfDevice> &devices, const std::string &infFileName, std::string *rule) {
  if (rule == nullptr) return UDEV_RULE_BAD_ID;
  std::string lines;
  std::vector<std::string> written;
  for (const InfDevice &device : devices) {
    UsbId id;
    if (!ParseUsbId(device.hardwareId, &id)) return UDEV_RULE_BAD_ID;
    std::string match =
        "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + id.vendor + "\", ATTRS{idProduct}==\"" + id.product + "\"";
    // The ATTRS keys of one rule must all match one parent: the interface number lives on
    // another parent than the ids, so it is matched through what udev's usb_id recorded.
    if (!id.interface.empty()) match += ", ENV{ID_USB_INTERFACE_NUM}==\"" + id.interface + "\"";
    // Packages list one model per platform; the rule needs each device once.
    bool seen = false;
    for (const std::string &line : written) seen = seen || line == match;
    if (seen) continue;
    written.push_back(match);
    lines += "# " + CommentText(device.description) + "\n";
    lines += match + ", TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
  }
  if (written.empty()) return UDEV_RULE_NO_DEVICE;
  *rule = "# From the driver package " + CommentText(BaseName(infFileName)) +
          ": the logged-in user may open the devices' ports, and ModemManager leaves them alone.\n" + lines;
  return 0;
}

std::string UdevRuleFileName(const std::string &infFileName) {
  std::string name = BaseName(infFileName);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  std::string safe;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    safe += isalnum(u) || c == '-' || c == '_' ? static_cast<char>(tolower(u)) : '_';
  }
  return "70-" + (safe.empty() ? std::string("driver") : safe) + ".rules";
}

std::string UdevRulesFolder() {
  const char *folder = TestSeamValue(TestSeam::kUdevRulesDir);
  return folder != nullptr && folder[0] != '\0' ? folder : "/etc/udev/rules.d";
}

std::string UdevadmProgram() {
  const char *chosen = TestSeamValue(TestSeam::kUdevadm);
  return chosen != nullptr ? chosen : SystemProgram("udevadm");
}

void UdevReloadRules() {
  std::string program = UdevadmProgram();
  if (program.empty()) return;
  if (RunAndWait(program, {"control", "--reload"}) != 0) return;
  RunAndWait(program, {"trigger", "--subsystem-match=tty", "--action=change"});
}

bool ProcessMayChangeDeviceSetup() {
  const char *elevated = TestSeamValue(TestSeam::kElevated);
  if (elevated != nullptr && strcmp(elevated, "1") == 0) return true;
  if (elevated != nullptr && strcmp(elevated, "0") == 0) return false;
  return geteuid() == 0;
}

}  // namespace win32impl
