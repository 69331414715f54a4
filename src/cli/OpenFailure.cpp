/*
 * Turns the serial driver's result number into words and a hint about what the user can do. The
 * result is either one of the driver's own codes or an errno, and SerialOpenFailure joins the box
 * text, the device path, those words and the hint into one line.
 */
#include "cli/OpenFailure.h"

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"

std::string SerialErrorText(int32_t nError) {
    switch (nError) {
        case ERROR_SUCCESS:
            return "no error reported";
        case ERROR_TIMEOUT:
            return "timed out";
        case ERROR_ALREADY_INITIALIZED:
            return "already open";
        case E_INVALIDARG:
            return "a line setting was refused";
        default:
            break;
    }
    // Numbers that match none of the driver's own codes and lie from 1 to 4095 are read as errno
    // values. Any other number, negative ones included, is printed as "error N".
    if (nError > 0 && nError < 4096) {
        return std::strerror(nError);
    }
    return "error " + std::to_string(nError);
}

// Only errno values have hints; for a missing device on the USB drive the hint is empty, so
// nothing is added.
std::string OpenFailureHint(int nErrno, bool bUsb) {
    switch (nErrno) {
        case EACCES:
        case EPERM:
            return bUsb ? "Your user needs read and write access to the drive's SCSI generic node "
                          "(/dev/sgN): the udev rule that 'whorlix-cli udev-rule' prints, or the group that "
                          "owns the node."
                        : "Your user needs access to the port: add it to the dialout group "
                          "(sudo usermod -aG dialout $USER) and log in again.";
        case EBUSY:
        case EWOULDBLOCK:
            return "Another program holds it: a port serves one program at a time.";
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return bUsb ? "" : "There is no such device: 'whorlix-cli ports' lists the ports present.";
        case ENOTTY:
            return "It is not a serial port.";
        default:
            return "";
    }
}

std::string SerialOpenFailure(const std::string& boxText, const std::string& devicePath, int32_t nError) {
    std::string line = boxText + " (" + devicePath + ": " + SerialErrorText(nError) + ")";
    // The driver's number is passed as the errno with bUsb false, so a serial port gets the
    // dialout-group advice for EACCES or EPERM.
    const std::string hint = OpenFailureHint(nError, false);
    if (!hint.empty()) {
        line += " " + hint;
    }
    return line;
}
