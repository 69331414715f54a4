#pragma once
#include <map>
#include <string>

// Names the port list shows, and the terminal devices they open: "COM1" to "COM16" open /dev/ttyS0 to
// /dev/ttyS15, a name starting with '/' is a device path, and other names (such as the built-in
// simulator's) are aliases that the caller keeps. Any other name yields an empty path.
using SerialPortAliases = std::map<std::string, std::string>;

std::string SerialDevicePath(const std::string& portName, const SerialPortAliases& aliases = {});
