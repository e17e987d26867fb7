/*
 * Walks the present devices of every setup class named "Ports" and adds each device's display name
 * and device id to a PortList, then lets key selection learn from the filled list. EnumeratePorts
 * fetches the class GUIDs, growing its array until they fit, and passes each GUID to
 * EnumerateClass. EnumerateClass hands devices to AddDevice until the list has no free entry.
 * Property text comes from GetDevicePropertyText, which grows its buffer on demand and returns a
 * new[] string that AddDevice frees with delete[].
 */
#include <cstdlib>
#include <cstring>
#include <new>
#include "discovery/key_selection.h"
#include "discovery/port_entry_parse.h"
#include "discovery/port_list.h"
#include "win32/kernel.h"

namespace {

constexpr DWORD kInitialGuidCapacity = 16;
constexpr DWORD kInitialPropertySize = 1024;
constexpr DWORD kDeviceIdLength = 200;

// Full only when every entry is in use.
bool PortListIsFull(const PortList *list) {
  for (const PortEntry &entry : list->entries) {
    if (!entry.inUse) return false;
  }
  return true;
}

void AddDevice(PortList *list, HDEVINFO set, SP_DEVINFO_DATA *device) {
  // The friendly name is preferred and the description is the fallback; a device with neither is
  // skipped.
  char *name = GetDevicePropertyText(set, device, SPDRP_FRIENDLYNAME);
  if (!name) name = GetDevicePropertyText(set, device, SPDRP_DEVICEDESC);
  if (!name) return;
  SP_DEVINFO_LIST_DETAIL_DATA_A detail;
  std::memset(&detail, 0, sizeof detail);
  detail.cbSize = sizeof detail;
  char id[kDeviceIdLength] = {0};
  // The device is added only when the id lookup succeeds; the name is freed on both paths.
  if (SetupDiGetDeviceInfoListDetailA(set, &detail) &&
      CM_Get_Device_ID_ExA(device->DevInst, id, kDeviceIdLength, 0, detail.RemoteMachineHandle) == CR_SUCCESS) {
    id[kDeviceIdLength - 1] = '\0';
    // Wine 8 answers CR_SUCCESS with an empty id for a device it lists; the device set knows it.
    if (id[0] == '\0' && !SetupDiGetDeviceInstanceIdA(set, device, id, kDeviceIdLength, nullptr)) id[0] = '\0';
    PortListAddDevice(list, name, id);
  }
  delete[] name;
}

void EnumerateClass(PortList *list, const GUID *classGuid) {
  HDEVINFO set = SetupDiGetClassDevsExA(classGuid, nullptr, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
  // Both an invalid handle and null are treated as failure, leaving the list untouched.
  if (set == INVALID_HANDLE_VALUE || set == nullptr) return;
  SP_DEVINFO_DATA device;
  for (DWORD index = 0;; ++index) {
    std::memset(&device, 0, sizeof device);
    device.cbSize = sizeof device;
    // The walk ends when the index passes the last device.
    if (!SetupDiEnumDeviceInfo(set, index, &device)) break;
    // A full list passes over the remaining devices; the walk still runs to the end.
    if (PortListIsFull(list)) continue;
    AddDevice(list, set, &device);
  }
  SetupDiDestroyDeviceInfoList(set);
}

}  // namespace

char *GetDevicePropertyText(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfo, DWORD property) {
  DWORD size = kInitialPropertySize;
  // The extra byte keeps room for the terminator when the value fills all size bytes.
  char *buffer = new (std::nothrow) char[size + 1];
  if (!buffer) return nullptr;
  DWORD type = 0;
  DWORD required = 0;
  while (!SetupDiGetDeviceRegistryPropertyA(deviceInfoSet, deviceInfo, property, &type,
                                            reinterpret_cast<BYTE *>(buffer), size, &required)) {
    // A size that does not grow would ask the same question forever.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || type != REG_SZ || required <= size) {
      delete[] buffer;
      return nullptr;
    }
    delete[] buffer;
    size = required;
    buffer = new (std::nothrow) char[size + 1];
    if (!buffer) return nullptr;
  }
  // Terminates after the returned length: a 10-byte value gets a NUL at index 10, and a value
  // longer than the buffer is cut at size.
  buffer[required <= size ? required : size] = '\0';
  return buffer;
}

int EnumeratePorts(PortList *list) {
  if (!list) return 0;
  DWORD capacity = kInitialGuidCapacity;
  GUID *guids = static_cast<GUID *>(std::malloc(capacity * sizeof(GUID)));
  if (!guids) return 0;
  DWORD required = 0;
  while (!SetupDiClassGuidsFromNameExA("Ports", guids, capacity, &required, nullptr, nullptr)) {
    // The same growth rule as for property text: give up unless the system asks for more room than
    // it has.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || required <= capacity) {
      std::free(guids);
      return 0;
    }
    std::free(guids);
    capacity = required;
    guids = static_cast<GUID *>(std::malloc(capacity * sizeof(GUID)));
    if (!guids) return 0;
  }
  // The count is capped at capacity, so only GUIDs that fit in the array are used.
  DWORD classCount = required < capacity ? required : capacity;
  for (DWORD i = 0; i < classCount; ++i) EnumerateClass(list, &guids[i]);
  std::free(guids);
  KeySelectionLearn(list);
  // Returns 0 on every path; the outcome is seen only in the list.
  return 0;
}
