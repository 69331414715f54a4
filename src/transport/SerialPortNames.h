#pragma once
#include <string>

// Names the port list shows, and the terminal devices they open: "COM1" to "COM16" open /dev/ttyS0 to
// /dev/ttyS15, a name starting with '/' is a device path, and other names (such as the built-in
// simulator's) are aliases that the program registers. Any other name yields an empty path.
std::string SerialDevicePath(const std::string& portName);

// Makes portName open devicePath; an empty devicePath removes the alias.
void SetSerialPortAlias(const std::string& portName, const std::string& devicePath);
