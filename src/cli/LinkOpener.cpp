#include "cli/LinkOpener.h"

#include <vector>

#include "cli/ExitCodes.h"
#include "cli/MessageBoxRedirect.h"
#include "protocol/Communication.h"
#include "protocol/OpenFailureText.h"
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
    failure =
        OpenFailureOneLine(text, SerialOpenFailureReason(path, kept.empty() ? 0 : kept.front().serialError));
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
    failure = OpenFailureOneLine(
        FirstBoxText(kept, "Failed to open USB port!"),
        UsbOpenFailureReason(link.LastUsbDiscovery(), static_cast<uint8_t>(options.deviceId)));
    return CLI_EXIT_LINK;
}

}  // namespace

int OpenLink(CCommunication& link, const GlobalOptions& options, MessageBoxRedirect& boxes,
             std::string& failure) {
    return options.usb ? OpenUsb(link, options, boxes, failure) : OpenSerial(link, options, boxes, failure);
}
