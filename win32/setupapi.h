// Device setup and configuration-manager services of our Win32 stand-in: the "Ports" class is
// every tty in sysfs with a real device behind it, named and identified as a Windows host shows
// a USB serial device.
#pragma once
#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include "win32/types.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID *LPGUID;

typedef void *HDEVINFO;
typedef DWORD DEVINST;
typedef HANDLE HMACHINE;
typedef DWORD CONFIGRET;
#define CR_SUCCESS 0u
#define CR_FAILURE 0x13u
#define CR_INVALID_POINTER 0x3u
#define CR_INVALID_DEVNODE 0x5u
#define CR_BUFFER_SMALL 0x1Au

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DEVINST DevInst;
  ULONG_PTR Reserved;
};
typedef SP_DEVINFO_DATA *PSP_DEVINFO_DATA;

#define SP_MAX_MACHINENAME_LENGTH 263
struct SP_DEVINFO_LIST_DETAIL_DATA_A {
  DWORD cbSize;
  GUID ClassGuid;
  HANDLE RemoteMachineHandle;
  CHAR RemoteMachineName[SP_MAX_MACHINENAME_LENGTH];
};
typedef SP_DEVINFO_LIST_DETAIL_DATA_A *PSP_DEVINFO_LIST_DETAIL_DATA_A;

#define DIGCF_DEFAULT 0x1u
#define DIGCF_PRESENT 0x2u
#define DIGCF_ALLCLASSES 0x4u
#define SPDRP_DEVICEDESC 0x00u
#define SPDRP_HARDWAREID 0x01u
#define SPDRP_MFG 0x0Bu
#define SPDRP_FRIENDLYNAME 0x0Cu
#define REG_SZ 1u

BOOL SetupDiClassGuidsFromNameExA(LPCSTR className, LPGUID guidList, DWORD guidListSize, LPDWORD requiredSize,
                                  LPCSTR machineName, void *reserved);
HDEVINFO SetupDiGetClassDevsExA(const GUID *classGuid, LPCSTR enumerator, HWND parent, DWORD flags,
                                HDEVINFO deviceInfoSet, LPCSTR machineName, void *reserved);
BOOL SetupDiEnumDeviceInfo(HDEVINFO deviceInfoSet, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfoData);
BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, DWORD property,
                                       LPDWORD propertyRegDataType, BYTE *propertyBuffer, DWORD propertyBufferSize,
                                       LPDWORD requiredSize);
BOOL SetupDiGetDeviceInfoListDetailA(HDEVINFO deviceInfoSet, PSP_DEVINFO_LIST_DETAIL_DATA_A detail);
CONFIGRET CM_Get_Device_ID_ExA(DEVINST devInst, LPSTR buffer, DWORD bufferLength, DWORD flags, HMACHINE machine);
// FALSE with ERROR_INSUFFICIENT_BUFFER (and the size with its NUL in *requiredSize) when the id
// does not fit.
BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, LPSTR deviceInstanceId,
                                 DWORD deviceInstanceIdSize, LPDWORD requiredSize);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet);

// Driver store
#define SPOST_NONE 0u
#define SPOST_PATH 1u
#define SP_COPY_REPLACEONLY 0x2u
#define SP_COPY_NOOVERWRITE 0x8u
BOOL SetupCopyOEMInfA(LPCSTR sourceInfFileName, LPCSTR oemSourceMediaLocation, DWORD oemSourceMediaType,
                      DWORD copyStyle, LPSTR destinationInfFileName, DWORD destinationInfFileNameSize,
                      LPDWORD requiredSize, LPSTR *destinationInfFileNameComponent);
#endif  // _WIN32
