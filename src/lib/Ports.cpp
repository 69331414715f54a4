// SPDX-License-Identifier: Apache-2.0
#include "whorlix/Ports.h"

#include "operations/PortScan.h"
#include "platform/ScsiBackend.h"

namespace whorlix {

std::vector<SerialPortInfo> ListSerialPorts() {
    std::vector<SerialPortInfo> ports;
    // Copies each scanned port, in scan order and field by field, from the global SerialPortInfo
    // into the public one.
    for (const ::SerialPortInfo& found : ScanSerialPorts()) {
        ports.push_back(SerialPortInfo{found.path, found.comName, found.byId, found.description});
    }
    return ports;
}

std::vector<std::string> ListUsbDrives() {
    // The drives are listed by whichever SCSI drive source is current.
    return CurrentScsiDriveSource().ListDrives();
}

}  // namespace whorlix
