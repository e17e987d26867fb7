/*
 * Builds the device name for a COM port number, plain below 10 and in the device namespace from 10
 * on.
 */
#include "serial/port_device_name.h"
#include <cstdio>
#include <cstring>

char *PortDeviceName(int portNumber, char *buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  std::memset(buffer, 0, size);
  std::snprintf(buffer, size, portNumber < 10 ? "COM%d" : "\\\\.\\COM%d", portNumber);
  return buffer;
}
