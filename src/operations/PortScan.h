#pragma once
#include <string>
#include <vector>

// The serial devices present: COM ports that have a UART behind them, USB adapters and modems, with the
// stable names the system gives them and, for USB, the adapter's maker and product.
struct SerialPortInfo {
    std::string path;               // "/dev/ttyUSB0"
    std::string comName;            // "COM1" for /dev/ttyS0, empty for the others
    std::vector<std::string> byId;  // the links under <dev>/serial/by-id that name it
    std::string description;        // "FTDI FT232R USB UART (0403:6001)", empty when unknown
};

// Both roots are parameters so that tests can build their own trees.
std::vector<SerialPortInfo> ScanSerialPorts(const std::string& devRoot = "/dev",
                                            const std::string& sysRoot = "/sys");
