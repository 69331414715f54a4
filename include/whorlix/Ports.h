// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <string>
#include <vector>

#include "whorlix/Export.h"

/// @file
/// Where modules may be: the serial ports present and the SCSI drives a module's USB side shows up as.

namespace whorlix {

struct SerialPortInfo {
    std::string path;               ///< "/dev/ttyUSB0"
    std::string comName;            ///< "COM1" for /dev/ttyS0, empty for the others
    std::vector<std::string> byId;  ///< the stable names under /dev/serial/by-id
    std::string description;        ///< "FTDI FT232R USB UART (0403:6001)", empty when unknown
};

WHORLIX_API std::vector<SerialPortInfo> ListSerialPorts();
/// The SCSI generic nodes (/dev/sg*) a module's drive may be; OpenOptions::port takes one.
WHORLIX_API std::vector<std::string> ListUsbDrives();

}  // namespace whorlix
