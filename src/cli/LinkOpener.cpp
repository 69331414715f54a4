#include "cli/LinkOpener.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/ExitCodes.h"
#include "cli/MessageBoxRedirect.h"
#include "cli/OpenFailure.h"
#include "platform/LinuxScsi.h"
#include "protocol/Communication.h"
#include "transport/SerialPortNames.h"

namespace {

std::string FirstBoxText(const std::vector<MessageBoxRedirect::Box>& boxes, const std::string& fallback) {
    return boxes.empty() ? fallback : boxes.front().text;
}

int OpenSerial(CCommunication& link, const GlobalOptions& options, MessageBoxRedirect& boxes,
               std::string& failure) {
    const std::string path = SerialDevicePath(options.port);
    if (path.empty()) {
        failure = "--port: " + options.port +
                  " is not a port: give a device path (/dev/ttyUSB0), COMn (COM1 is /dev/ttyS0) or Simulator";
        return CLI_EXIT_USAGE;
    }
    boxes.BeginKeeping();
    const int opened = link.OpenConnection(COMM_MODE_SERIAL, options.port, options.baudIndex, 0,
                                           static_cast<uint8_t>(options.deviceId));
    const std::vector<MessageBoxRedirect::Box> kept = boxes.EndKeeping();
    if (opened == OPEN_OK) {
        return CLI_EXIT_OK;
    }
    const std::string text = FirstBoxText(kept, "Failed to open " + options.port + " port!");
    failure = SerialOpenFailure(text, path, kept.empty() ? 0 : kept.front().serialError);
    return CLI_EXIT_LINK;
}

int OpenUsb(CCommunication& link, const GlobalOptions& options, MessageBoxRedirect& boxes,
            std::string& failure) {
    boxes.BeginKeeping();
    const int opened = link.OpenConnection(COMM_MODE_USB, "", 0, 0, static_cast<uint8_t>(options.deviceId));
    const std::vector<MessageBoxRedirect::Box> kept = boxes.EndKeeping();
    if (opened == OPEN_OK) {
        return CLI_EXIT_OK;
    }
    failure = UsbOpenFailure(FirstBoxText(kept, "Failed to open USB port!"), options.deviceId);
    return CLI_EXIT_LINK;
}

}  // namespace

std::string UsbOpenFailure(const std::string& boxText, int nDeviceId) {
    ScsiDriveSource& source = CurrentScsiDriveSource();
    const std::vector<std::string> drives = source.ListDrives();
    if (drives.empty()) {
        return boxText + " (no removable disk or CD-ROM drive is present)";
    }
    // On the system's drives, a node the user may not open is the likely reason.
    if (const auto* system = dynamic_cast<const SysfsScsiDriveSource*>(&source)) {
        for (const std::string& drive : drives) {
            const std::string node = system->GenericNodeOf(drive);
            if (node.empty()) {
                continue;
            }
            const std::string path = system->DevRoot() + "/" + node;
            if (access(path.c_str(), R_OK | W_OK) != 0) {
                const int error = errno;
                std::string line = boxText + " (" + path + ": " + std::strerror(error) + ")";
                const std::string hint = OpenFailureHint(error, true);
                return hint.empty() ? line : line + " " + hint;
            }
        }
    }
    return boxText + " (no drive answered as the module with device ID " + std::to_string(nDeviceId) + ")";
}

int OpenLink(CCommunication& link, const GlobalOptions& options, MessageBoxRedirect& boxes,
             std::string& failure) {
    return options.usb ? OpenUsb(link, options, boxes, failure) : OpenSerial(link, options, boxes, failure);
}
