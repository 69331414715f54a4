#include "protocol/OpenFailureText.h"

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"
#include "protocol/PortAccess.h"

namespace {

// At most this many drives are named in the line; the trace names every one.
constexpr size_t MAX_DRIVES_NAMED = 3;

const char kNoAccessToNode[] =
    "Your user needs read and write access to the drive's SCSI generic node (/dev/sgN): install the udev "
    "rule for the module's drive (whorlix-cli udev-rule, see README), or join the group that owns the node.";

bool IsPermission(int nErrno) {
    return nErrno == EACCES || nErrno == EPERM;
}

// The drives the discovery tried, named one after the other.
std::string TriedDrivesText(const UsbDiscoveryReport& report) {
    std::string text;
    size_t named = 0;
    size_t tried = 0;
    for (const PassedOverDrive& drive : report.passedOver) {
        if (drive.verdict == DriveVerdict::NotRemovable) {
            continue;
        }
        ++tried;
        if (named < MAX_DRIVES_NAMED) {
            text += (named > 0 ? "; " : "") + PassedOverText(drive);
            ++named;
        }
    }
    if (tried > named) {
        text += "; " + std::to_string(tried - named) + " more";
    }
    return text;
}

// The names of the drives left out as not removable, "sda, nvme0n1".
std::string LeftOutNames(const UsbDiscoveryReport& report) {
    std::string names;
    for (const PassedOverDrive& drive : report.passedOver) {
        if (drive.verdict == DriveVerdict::NotRemovable) {
            names += (names.empty() ? "" : ", ") + drive.name;
        }
    }
    return names;
}

std::string UsbHint(const UsbDiscoveryReport& report, uint8_t byDstId) {
    bool noNode = false;
    for (const PassedOverDrive& drive : report.passedOver) {
        if (drive.verdict == DriveVerdict::CannotOpen && IsPermission(drive.error)) {
            return kNoAccessToNode;
        }
        noNode = noNode || drive.verdict == DriveVerdict::NoGenericNode;
    }
    if (noNode) {
        return "The sg kernel module makes the SCSI generic nodes: sudo modprobe sg.";
    }
    return "Check that the module is plugged in and answers to device ID " + std::to_string(byDstId) + ".";
}

}  // namespace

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
    if (nError > 0 && nError < 4096) {
        return std::strerror(nError);
    }
    return "error " + std::to_string(nError);
}

std::string OpenFailureHint(int nErrno, bool bUsb) {
    switch (nErrno) {
        case EACCES:
        case EPERM:
            return bUsb ? kNoAccessToNode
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

OpenFailureReason SerialOpenFailureReason(const std::string& devicePath, int32_t nError) {
    if (nError == EACCES || nError == EPERM) {
        // Who may open the device as it stands decides what to do.
        return {devicePath + ": " + SerialErrorText(nError), PortAccessHint(ReadPortAccess(devicePath))};
    }
    return {devicePath + ": " + SerialErrorText(nError), OpenFailureHint(nError, false)};
}

OpenFailureReason UsbOpenFailureReason(const UsbDiscoveryReport& report, uint8_t byDstId) {
    if (report.triedDrives == 0) {
        const std::string leftOut = LeftOutNames(report);
        std::string reason = "no removable disk or CD-ROM drive is present";
        if (!leftOut.empty()) {
            reason += "; " + leftOut + ": not removable";
        }
        return {reason, "Is the module plugged in?"};
    }
    const std::string drives = TriedDrivesText(report);
    return {"no drive answered as the module with device ID " + std::to_string(byDstId) +
                (drives.empty() ? "" : ": " + drives),
            UsbHint(report, byDstId)};
}

std::string OpenFailureLine(const OpenFailureReason& why) {
    std::string line = why.hint.empty() ? why.reason : why.reason + ". " + why.hint;
    // A line of its own begins with a capital.
    if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') {
        line[0] = static_cast<char>(line[0] - 'a' + 'A');
    }
    return line;
}

std::string OpenFailureOneLine(const std::string& boxText, const OpenFailureReason& why) {
    const std::string first = boxText.substr(0, boxText.find('\n'));
    const std::string line = first + " (" + why.reason + ")";
    return why.hint.empty() ? line : line + " " + why.hint;
}
