// The "Ports" device class: a snapshot of the serial ports present, with the names and instance
// ids a Windows host shows for them.
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "win32/com_names.h"
#include "win32/handle_table.h"
#include "win32/installed_drivers.h"
#include "win32/kernel.h"
#include "win32/setupapi.h"

namespace win32impl {
namespace {

// Reported with this number whenever the caller's SP_DEVINFO_DATA or detail record is missing or
// its cbSize differs from this build's structure size.
constexpr DWORD kErrorInvalidUserBuffer = 1784;  // ERROR_INVALID_USER_BUFFER
// Returned for the class name "Ports" and written into every record SetupDiEnumDeviceInfo fills,
// whatever GUID the set was asked for.
constexpr GUID kPortsClassGuid = {0x4D36E978u, 0xE325u, 0x11CEu, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

bool SameGuid(const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// One port's properties, captured when the set is built; devInst is the key a caller hands back
// through SP_DEVINFO_DATA.DevInst.
struct DeviceRecord {
  DEVINST devInst;
  std::string friendlyName;
  std::string description;
  std::string manufacturer;
};

// The object behind an HDEVINFO handle. classGuid keeps the GUID the caller asked for, which is
// all zero when only DIGCF_ALLCLASSES was given, and SetupDiGetDeviceInfoListDetailA reports it
// back.
class DeviceInfoSet : public KernelObject {
 public:
  ObjectKind kind() const override { return ObjectKind::DeviceInfoSet; }
  GUID classGuid{};
  std::vector<DeviceRecord> devices;  // fixed once the set is built
};

// Sets ERROR_INVALID_HANDLE for a handle that is no device set, so callers only need to return
// FALSE.
std::shared_ptr<DeviceInfoSet> LookupSet(HDEVINFO set) {
  auto found = LookupAs<DeviceInfoSet>(static_cast<HANDLE>(set), ObjectKind::DeviceInfoSet);
  if (!found) SetLastError(ERROR_INVALID_HANDLE);
  return found;
}

// Matches on DevInst rather than the Reserved index, so the record is found by linear search
// through the set's snapshot.
const DeviceRecord *FindRecord(const DeviceInfoSet &set, const SP_DEVINFO_DATA *data) {
  if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(kErrorInvalidUserBuffer);
    return nullptr;
  }
  for (const DeviceRecord &record : set.devices) {
    if (record.devInst == data->DevInst) return &record;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// Only null or an empty name count as local; any other name, even this host's own, is refused by
// the callers.
bool IsLocalMachine(LPCSTR machineName) { return machineName == nullptr || machineName[0] == '\0'; }

// As Windows names a port: the device description of the installed package that serves it, else
// the in-box driver's name for a USB serial device. The product string never goes into it, so
// the name holds no "COM" but the one that gives its number.
std::string FriendlyName(const SysfsPort &port, int comNumber, const InstalledDevices &installed) {
  // Example: a USB port whose hardware id has an installed package described as "X" on COM3
  // becomes "X (COM3)"; with no package it becomes "USB Serial Device (COM3)". A non-USB port
  // keeps its sysfs description.
  std::string base = port.description;
  if (port.usb) {
    auto found = installed.find(HardwareIdKey(port.hardwareId));
    base = found != installed.end() ? found->second : "USB Serial Device";
  }
  return base + " (COM" + std::to_string(comNumber) + ")";
}

}  // namespace
}  // namespace win32impl

using namespace win32impl;

BOOL SetupDiClassGuidsFromNameExA(LPCSTR className, LPGUID guidList, DWORD guidListSize, LPDWORD requiredSize,
                                  LPCSTR machineName, void *reserved) {
  // A null list is allowed only with a zero size, which is the usual way to ask for the required
  // count.
  if (className == nullptr || requiredSize == nullptr || reserved != nullptr ||
      (guidList == nullptr && guidListSize > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsLocalMachine(machineName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Class names compare without regard to case, as the registry does.
  DWORD count = strcasecmp(className, "Ports") == 0 ? 1 : 0;
  *requiredSize = count;
  // Example: "ports" with guidListSize 0 sets *requiredSize to 1 and fails with
  // ERROR_INSUFFICIENT_BUFFER. An unknown name gives a count of 0 and succeeds with nothing
  // written.
  if (count > guidListSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (count == 1) guidList[0] = kPortsClassGuid;
  return TRUE;
}

HDEVINFO SetupDiGetClassDevsExA(const GUID *classGuid, LPCSTR enumerator, HWND parent, DWORD flags,
                                HDEVINFO deviceInfoSet, LPCSTR machineName, void *reserved) {
  (void)enumerator;
  (void)parent;
  // A null GUID is accepted only together with DIGCF_ALLCLASSES, and adding to an existing set is
  // refused.
  if ((classGuid == nullptr && (flags & DIGCF_ALLCLASSES) == 0) || deviceInfoSet != nullptr || reserved != nullptr ||
      !IsLocalMachine(machineName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_shared<DeviceInfoSet>();
  set->classGuid = classGuid != nullptr ? *classGuid : GUID{};
  // Only present devices exist here, so DIGCF_PRESENT changes nothing.
  if ((flags & DIGCF_ALLCLASSES) != 0 || SameGuid(*classGuid, kPortsClassGuid)) {
    // The ports are read once here, so the set does not change if ports appear or vanish later.
    std::vector<PresentPort> ports = PresentComPorts();
    // The installed-driver table is read only when some port is USB, because FriendlyName consults
    // it only for USB ports; otherwise an empty table is used.
    std::shared_ptr<const InstalledDevices> installed = std::make_shared<InstalledDevices>();
    for (const PresentPort &present : ports) {
      if (present.port.usb) {
        installed = InstalledDriverDevices();
        break;
      }
    }
    for (const PresentPort &present : ports) {
      DeviceRecord record;
      record.devInst = present.name.devInst;
      record.description = present.port.description;
      record.friendlyName = FriendlyName(present.port, present.name.comNumber, *installed);
      record.manufacturer = present.port.manufacturer;
      set->devices.push_back(std::move(record));
    }
  }
  HANDLE handle = RegisterObject(set);
  if (handle == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO deviceInfoSet, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfoData) {
  auto set = LookupSet(deviceInfoSet);
  if (!set) return FALSE;
  if (deviceInfoData == nullptr || deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  // Example: with two ports, indexes 0 and 1 succeed and index 2 ends the enumeration with
  // ERROR_NO_MORE_ITEMS.
  if (memberIndex >= set->devices.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  deviceInfoData->ClassGuid = kPortsClassGuid;
  deviceInfoData->DevInst = set->devices[memberIndex].devInst;
  deviceInfoData->Reserved = memberIndex;
  return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, DWORD property,
                                       LPDWORD propertyRegDataType, BYTE *propertyBuffer, DWORD propertyBufferSize,
                                       LPDWORD requiredSize) {
  auto set = LookupSet(deviceInfoSet);
  if (!set) return FALSE;
  const DeviceRecord *record = FindRecord(*set, deviceInfoData);
  if (record == nullptr) return FALSE;
  // A null buffer with a size of 0 is the size query: it reaches the size check below and reports
  // *requiredSize.
  if (propertyBuffer == nullptr && propertyBufferSize != 0) {
    SetLastError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  const std::string *text = nullptr;
  switch (property) {
    case SPDRP_FRIENDLYNAME: text = &record->friendlyName; break;
    case SPDRP_DEVICEDESC: text = &record->description; break;
    // An empty manufacturer is treated as a missing property rather than as an empty string.
    case SPDRP_MFG: text = record->manufacturer.empty() ? nullptr : &record->manufacturer; break;
    default: break;
  }
  if (text == nullptr) {
    SetLastError(ERROR_INVALID_DATA);  // what Windows reports for a property the device lacks
    return FALSE;
  }
  // The size counts the NUL. Example: "USB Serial Device (COM3)" is 24 characters, so 25 bytes are
  // needed.
  DWORD size = static_cast<DWORD>(text->size() + 1);
  if (propertyRegDataType != nullptr) *propertyRegDataType = REG_SZ;
  if (requiredSize != nullptr) *requiredSize = size;
  // The type and required size are already stored, so a caller can grow the buffer and retry; a
  // short buffer gets nothing written, not a truncated string.
  if (propertyBufferSize < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(propertyBuffer, text->c_str(), size);
  return TRUE;
}

BOOL SetupDiGetDeviceInfoListDetailA(HDEVINFO deviceInfoSet, PSP_DEVINFO_LIST_DETAIL_DATA_A detail) {
  auto set = LookupSet(deviceInfoSet);
  if (!set) return FALSE;
  if (detail == nullptr || detail->cbSize != sizeof(SP_DEVINFO_LIST_DETAIL_DATA_A)) {
    SetLastError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  detail->ClassGuid = set->classGuid;
  detail->RemoteMachineHandle = nullptr;
  detail->RemoteMachineName[0] = '\0';
  return TRUE;
}

CONFIGRET CM_Get_Device_ID_ExA(DEVINST devInst, LPSTR buffer, DWORD bufferLength, DWORD flags, HMACHINE machine) {
  (void)flags;
  // Any machine handle is refused, matching the local-only rule of the SetupDi calls.
  if (machine != nullptr) return CR_FAILURE;
  if (buffer == nullptr || bufferLength == 0) return CR_INVALID_POINTER;
  std::string id;
  if (!ComNameDeviceId(devInst, &id)) return CR_INVALID_DEVNODE;
  // An id that would lose its terminating NUL counts as too long, so the buffer always ends in one.
  if (id.size() >= bufferLength) {
    // Example: a 10-character id with bufferLength 10 copies 9 characters plus the NUL and returns
    // CR_BUFFER_SMALL.
    std::memcpy(buffer, id.c_str(), bufferLength - 1);
    buffer[bufferLength - 1] = '\0';
    return CR_BUFFER_SMALL;
  }
  std::memcpy(buffer, id.c_str(), id.size() + 1);
  return CR_SUCCESS;
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, LPSTR deviceInstanceId,
                                 DWORD deviceInstanceIdSize, LPDWORD requiredSize) {
  std::string id;
  // Every failure here, even a bad set handle, ends with ERROR_INVALID_PARAMETER, which overwrites
  // the error LookupSet sets. The id is looked up by DevInst alone, not checked against the set's
  // records.
  if (!LookupSet(deviceInfoSet) || deviceInfoData == nullptr || deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA) ||
      !ComNameDeviceId(deviceInfoData->DevInst, &id)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The required size is stored before the size check, so the size query with a null buffer still
  // learns it.
  if (requiredSize != nullptr) *requiredSize = static_cast<DWORD>(id.size() + 1);
  // A size equal to the id's length fails, since it leaves no room for the NUL.
  if (deviceInstanceId == nullptr || id.size() >= deviceInstanceIdSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(deviceInstanceId, id.c_str(), id.size() + 1);
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet) {
  // The lookup comes first, so a handle of some other kind is refused with ERROR_INVALID_HANDLE
  // instead of being closed.
  if (!LookupSet(deviceInfoSet)) return FALSE;
  CloseObject(static_cast<HANDLE>(deviceInfoSet));
  return TRUE;
}
