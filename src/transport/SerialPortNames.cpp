#include "transport/SerialPortNames.h"

namespace {

// The number n of "COMn", or 0 when the name is not of that form.
int ComNumber(const std::string& portName) {
    if (portName.size() < 4 || portName.size() > 6 || portName.compare(0, 3, "COM") != 0) {
        return 0;
    }
    int number = 0;
    for (size_t i = 3; i < portName.size(); ++i) {
        if (portName[i] < '0' || portName[i] > '9') {
            return 0;
        }
        number = number * 10 + (portName[i] - '0');
    }
    return number;
}

}  // namespace

std::string SerialDevicePath(const std::string& portName, const SerialPortAliases& aliases) {
    if (!portName.empty() && portName[0] == '/') {
        return portName;
    }
    const auto alias = aliases.find(portName);
    if (alias != aliases.end()) {
        return alias->second;
    }
    const int number = ComNumber(portName);
    if (number >= 1) {
        return "/dev/ttyS" + std::to_string(number - 1);
    }
    return {};  // nothing to open: the open fails and names the port
}
