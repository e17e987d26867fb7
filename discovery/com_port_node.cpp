#include "discovery/com_port_node.h"

#include <cstdio>
#include <cstring>

#include "win32/comm.h"

size_t ComPortDeviceNode(int comPort, char *node, size_t size) {
  if (node == nullptr || size == 0) return 0;
  node[0] = '\0';
  if (comPort <= 0) return 0;
  char name[16];
  std::snprintf(name, sizeof name, "COM%d", comPort);
  // QueryDosDeviceA writes a list of names ending in two NULs: room for the second is kept.
  if (size < 2 || QueryDosDeviceA(name, node, static_cast<DWORD>(size - 1)) == 0) {
    node[0] = '\0';
    return 0;
  }
  node[size - 1] = '\0';
  return std::strlen(node);
}
