// The device behind a COM number: the node (Linux) or the system's device name (Windows), as
// QueryDosDeviceA gives it for "COM<n>".
#pragma once
#include <cstddef>

// The node's name in node (cut to size - 1). Its length, or 0 when the COM number names no
// device now or an argument is unusable (node is then "").
size_t ComPortDeviceNode(int comPort, char *node, size_t size);
