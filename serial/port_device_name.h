// The device name under which a COM port number is opened.
#pragma once
#include <cstddef>

// "COM%d" below 10, "\\.\COM%d" from 10 on (Win32 reaches ports above 9 only through the
// device namespace). Writes at most size - 1 characters and a NUL; returns buffer.
char *PortDeviceName(int portNumber, char *buffer, size_t size);
