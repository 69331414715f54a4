/*
 * Opens the link on the serial port or over USB, as the global options say. On failure it turns
 * the link's last failure into a single line for the user.
 */
#include "cli/LinkOpener.h"

#include "cli/ExitCodes.h"
#include "protocol/Communication.h"
#include "protocol/OpenFailureText.h"

namespace {

// The link's failure in one line: the first line of the window's message, the reason and the hint.
std::string FailureLine(const LinkFailure& failure) {
    return OpenFailureOneLine(failure.text, OpenFailureReason{failure.reason, failure.hint});
}

int OpenSerial(CCommunication& link, const GlobalOptions& options, std::string& failure) {
    // A port that maps to no device path is a usage error, found before anything is opened.
    if (link.DevicePath(options.port).empty()) {
        failure = "--port: " + options.port +
                  " is not a port: give a device path (/dev/ttyUSB0), COMn (COM1 is /dev/ttyS0) or Simulator";
        return CLI_EXIT_USAGE;
    }
    // The device ID goes out as one byte.
    if (link.OpenConnection(COMM_MODE_SERIAL, options.port, options.baudIndex, 0,
                            static_cast<uint8_t>(options.deviceId)) == OPEN_OK) {
        return CLI_EXIT_OK;
    }
    failure = FailureLine(link.LastFailure());
    return CLI_EXIT_LINK;
}

int OpenUsb(CCommunication& link, const GlobalOptions& options, std::string& failure) {
    // USB takes no port name and no rate; discovery finds the drive.
    if (link.OpenConnection(COMM_MODE_USB, "", 0, 0, static_cast<uint8_t>(options.deviceId)) == OPEN_OK) {
        return CLI_EXIT_OK;
    }
    failure = FailureLine(link.LastFailure());
    return CLI_EXIT_LINK;
}

}  // namespace

int OpenLink(CCommunication& link, const GlobalOptions& options, std::string& failure) {
    return options.usb ? OpenUsb(link, options, failure) : OpenSerial(link, options, failure);
}
