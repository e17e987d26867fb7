// vurova2-winekey: enters a simulated key into the device database of the Wine prefix it runs in,
// as Windows' USB serial driver would on plug-in, or takes it out again. The COM port itself is
// the prefix's dosdevices link, which the caller sets.
//   vurova2-winekey add SERIAL COMn    a key USB\VID_1209&PID_0007\SERIAL on COMn
//   vurova2-winekey remove SERIAL
//   vurova2-winekey follow SERIAL COMn NODE   keeps the key entered while the file NODE (the
//       key's device node, seen through Wine's Z: drive) exists and out while it does not, as
//       Windows does with a key that leaves the bus to restart; runs until it is stopped
// Exit code 0 on success; the failing call and GetLastError otherwise.
#include <windows.h>
// GUID_DEVCLASS_PORTS is defined, not only declared, where <initguid.h> comes first.
#include <initguid.h>

#include <devguid.h>
#include <setupapi.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Fail(const char *call) {
  std::fprintf(stderr, "vurova2-winekey: %s failed (error %lu)\n", call, GetLastError());
  return 1;
}

std::string InstanceId(const char *serial) {
  char ids[32];
  std::snprintf(ids, sizeof ids, "USB\\VID_%04X&PID_%04X\\", static_cast<unsigned>(KEY_USB_VID),
                static_cast<unsigned>(KEY_USB_PID));
  return ids + std::string(serial);
}

int Add(const char *serial, const char *port) {
  HDEVINFO set = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
  if (set == INVALID_HANDLE_VALUE) return Fail("SetupDiCreateDeviceInfoList");
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  std::string id = InstanceId(serial);
  // A key that comes back finds its old entry, as on Windows: it is entered again.
  bool known = !SetupDiCreateDeviceInfoA(set, id.c_str(), &GUID_DEVCLASS_PORTS, nullptr, nullptr, 0, &device);
  if (known &&
      (GetLastError() != ERROR_DEVINST_ALREADY_EXISTS || !SetupDiOpenDeviceInfoA(set, id.c_str(), nullptr, 0, &device)))
    return Fail("SetupDiCreateDeviceInfoA");
  // The hardware ids are a list ended by an empty entry.
  std::string hardwareIds = id.substr(0, id.rfind('\\')) + '\0' + '\0';
  std::string friendly = std::string("USB Serial Device (") + port + ")";
  if (!SetupDiSetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID,
                                         reinterpret_cast<const BYTE *>(hardwareIds.data()),
                                         static_cast<DWORD>(hardwareIds.size())) ||
      !SetupDiSetDeviceRegistryPropertyA(set, &device, SPDRP_FRIENDLYNAME,
                                         reinterpret_cast<const BYTE *>(friendly.c_str()),
                                         static_cast<DWORD>(friendly.size() + 1)))
    return Fail("SetupDiSetDeviceRegistryPropertyA");
  if (!known && !SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr))
    return Fail("SetupDiRegisterDeviceInfo");
  HKEY key = SetupDiCreateDevRegKeyA(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
  if (key == INVALID_HANDLE_VALUE) return Fail("SetupDiCreateDevRegKeyA");
  LONG written = RegSetValueExA(key, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE *>(port),
                                static_cast<DWORD>(std::strlen(port) + 1));
  RegCloseKey(key);
  SetupDiDestroyDeviceInfoList(set);
  if (written != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(written));
    return Fail("RegSetValueExA");
  }
  return 0;
}

int Remove(const char *serial) {
  HDEVINFO set = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
  if (set == INVALID_HANDLE_VALUE) return Fail("SetupDiCreateDeviceInfoList");
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  std::string id = InstanceId(serial);
  if (!SetupDiOpenDeviceInfoA(set, id.c_str(), nullptr, 0, &device)) return Fail("SetupDiOpenDeviceInfoA");
  if (!SetupDiRemoveDevice(set, &device)) return Fail("SetupDiRemoveDevice");
  SetupDiDestroyDeviceInfoList(set);
  return 0;
}

// A key that restarts leaves the bus and comes back; the node on the Linux side says which.
int Follow(const char *serial, const char *port, const char *node) {
  bool entered = true;  // the caller entered it before
  for (;;) {
    // Listed, not opened or asked for attributes: Wine refuses those for a terminal device.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(node, &found);
    bool present = search != INVALID_HANDLE_VALUE;
    if (present) FindClose(search);
    if (present != entered) {
      int result = present ? Add(serial, port) : Remove(serial);
      std::fprintf(stderr, "vurova2-winekey: %s %s at %lu ms\n", serial, present ? "back" : "gone", GetTickCount());
      if (result != 0) return result;
      entered = present;
    }
    Sleep(10);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "add") == 0) return Add(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "remove") == 0) return Remove(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "follow") == 0) return Follow(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "usage: vurova2-winekey add SERIAL COMn | remove SERIAL | follow SERIAL COMn NODE\n");
  return 64;
}
