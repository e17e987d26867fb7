#include "discovery/port_entry_parse.h"
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Read as sscanf's "%d" and "%x" would, but without their undefined behaviour on overflow:
// an out-of-range number counts as none.
int32_t ReadDecimal(const char *text) {
  char *end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || value > INT_MAX || value < INT_MIN) return 0;
  return static_cast<int32_t>(value);
}

int32_t ReadHex(const char *text) {
  char *end = nullptr;
  unsigned long value = std::strtoul(text, &end, 16);
  if (end == text || value > 0xFFFFFFFFul) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int32_t ReadHexAfterTag(const char *id, const char *tag) {
  const char *found = std::strstr(id, tag);
  return found ? ReadHex(found + std::strlen(tag)) : 0;
}

void CopyCut(char *target, size_t targetSize, const char *source) {
  size_t length = std::strlen(source);
  if (length > targetSize - 1) length = targetSize - 1;
  std::memcpy(target, source, length);
  target[length] = '\0';
}

// "USB\\VID_xxxx&PID_xxxx\\<instance>": the instance is the serial number unless the system
// made it up.
void CopySerial(char *target, size_t targetSize, const char *id) {
  target[0] = '\0';
  if (std::strncmp(id, "USB\\", 4) != 0) return;
  const char *instance = std::strchr(id + 4, '\\');
  if (!instance || instance[1] == '\0' || std::strchr(instance + 1, '&') || std::strchr(instance + 1, '\\')) return;
  CopyCut(target, targetSize, instance + 1);
}

}  // namespace

int PortListAddDevice(PortList *list, const char *name, const char *deviceInstanceId) {
  if (!list || !name || !deviceInstanceId) return -1;
  PortEntry *entry = nullptr;
  for (PortEntry &candidate : list->entries) {
    if (!candidate.inUse) {
      entry = &candidate;
      break;
    }
  }
  if (!entry) return -1;
  // Only the first "COM" counts: "COM Port Adapter (COM4)" carries no number there.
  const char *com = std::strstr(name, "COM");
  if (!com) return -1;
  int32_t portNumber = ReadDecimal(com + 3);
  if (portNumber <= 0) return -1;

  std::memset(entry, 0, sizeof *entry);
  entry->portNumber = portNumber;
  CopyCut(entry->friendlyName, sizeof entry->friendlyName, name);
  CopyCut(entry->deviceInstanceId, sizeof entry->deviceInstanceId, deviceInstanceId);
  CopySerial(entry->serialNumber, sizeof entry->serialNumber, deviceInstanceId);
  entry->vendorId = ReadHexAfterTag(deviceInstanceId, "VID_");
  entry->productId = ReadHexAfterTag(deviceInstanceId, "PID_");
  entry->inUse = true;
  entry->isKey = PortEntryHasKeyIds(entry);
  return 0;
}
