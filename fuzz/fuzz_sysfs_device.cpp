// A USB serial device whose id files (idVendor, idProduct, serial, product, manufacturer) hold
// any bytes, beside a key that is plugged in: discovery still finds the key on its COM number,
// never lists a device it could not identify, and names every port with printable text that ends
// in its own "(COM<n>)".
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "discovery/port_list.h"
#include "fuzz/fuzz_fields.h"
#include "keysim/device_tree.h"
#include "win32/seams_comm.h"
#include "win32/sysfs.h"

namespace {

struct Tree {
  keysim::FakeDeviceTree tree;
  std::string keyTty, otherFolder;
  Tree() {
    keysim::UsbSerialIdentity key;
    key.vendorId = KEY_USB_VID;
    key.productId = KEY_USB_PID;
    key.serial = "K1";
    keyTty = tree.addUsbAcm(key, "/dev/null");
    keysim::UsbSerialIdentity other;
    other.vendorId = 0x0403;
    other.productId = 0x6001;
    otherFolder = tree.deviceFolderOf(tree.addUsbSerialAdapter(other, "/dev/null"));
    if (keyTty.empty() || otherFolder.empty()) abort();
    // An empty driver store: no installed package names a device.
    setenv("VUROVA2_DRIVER_STORE", (tree.root() + "/driver-store").c_str(), 1);
  }
};

// An empty field leaves the file out.
void Place(const std::string &path, const std::string &content) {
  if (content.empty()) {
    unlink(path.c_str());
    return;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Tree *fixture = new Tree();
  static unsigned plugs = 0;
  const char *kFiles[] = {"idVendor", "idProduct", "serial", "product", "manufacturer"};
  std::vector<std::string> fields = FuzzFields(data, size, 5);
  for (int i = 0; i < 5; ++i) Place(fixture->otherFolder + "/" + kFiles[i], fields[i]);
  // A new device number each time: a fresh device, not the one seen before.
  Place(fixture->otherFolder + "/devnum", std::to_string(100 + (++plugs % 20000)) + "\n");
  Win32ResetComNumbers();

  unsigned vendor = 0, product = 0;
  bool identified = win32impl::ParseUsbId(fields[0], &vendor) && win32impl::ParseUsbId(fields[1], &product);

  PortList *list = PortListCreate();
  if (list == nullptr) abort();
  EnumeratePorts(list);
  int entries = 0;
  std::set<int> numbers;
  for (const PortEntry &entry : list->entries) {
    if (!entry.inUse) continue;
    ++entries;
    if (memchr(entry.friendlyName, '\0', sizeof entry.friendlyName) == nullptr) abort();
    std::string name = entry.friendlyName;
    for (unsigned char c : name) {
      if (c < 0x20 || c == 0x7F) abort();
    }
    std::string suffix = " (COM" + std::to_string(entry.portNumber) + ")";
    bool namedByNumber =
        name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (!namedByNumber) abort();
    if (!numbers.insert(entry.portNumber).second) abort();
    if (std::string(entry.deviceInstanceId).rfind("USB\\VID_", 0) != 0) abort();
  }
  if (PortListCountKeys(list) < 1) abort();
  if (entries != (identified ? 2 : 1)) abort();
  free(list);
  return 0;
}
