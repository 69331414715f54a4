/*
 * Puts failures to open a serial port or to find the module over USB into words. A reason and a
 * hint are built as Wordings and kept both as parts for translation and as spelled strings. These
 * are then joined into the line under a message box's first line, or into one line for the command
 * line. For USB the reason comes from the discovery report's passed-over drives. For serial it
 * comes from the error number and, on a permission error, from who may open the device.
 */
#include "protocol/OpenFailureText.h"

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"
#include "protocol/PortAccess.h"

// Every pattern below is one of the windows' translation files' texts, context "OpenFailure": lupdate
// takes them from the Phrase calls, so each call names its context and pattern as literals.

namespace {

// At most this many drives are named in the line; the trace names every one.
constexpr size_t MAX_DRIVES_NAMED = 3;

Wording NoAccessToNode() {
    return Phrase(
        "OpenFailure",
        "Your user needs read and write access to the drive's SCSI generic node (/dev/sgN): install "
        "the udev rule for the module's drive (whorlix-cli udev-rule, see README), or join the group "
        "that owns the node.");
}

bool IsPermission(int nErrno) {
    return nErrno == EACCES || nErrno == EPERM;
}

OpenFailureReason Reason(Wording reason, Wording hint) {
    // Both forms are kept: the spelled strings for one-line output, and the Wordings for the
    // window to translate.
    OpenFailureReason why;
    why.reason = reason.Spell();
    why.hint = hint.Spell();
    why.reasonWords = std::move(reason);
    why.hintWords = std::move(hint);
    return why;
}

// The drives the discovery tried, named one after the other.
Wording TriedDrivesWords(const UsbDiscoveryReport& report) {
    Wording text;
    size_t named = 0;
    size_t tried = 0;
    // Drives left out as not removable are neither named nor counted. The rest are named up to
    // MAX_DRIVES_NAMED and the remainder counted: five tried drives read as the first three joined
    // by "; ", then "2 more".
    for (const PassedOverDrive& drive : report.passedOver) {
        if (drive.verdict == DriveVerdict::NotRemovable) {
            continue;
        }
        ++tried;
        if (named < MAX_DRIVES_NAMED) {
            text = named == 0
                       ? PassedOverWords(drive)
                       : Phrase("OpenFailure", "%1; %2").Arg(std::move(text)).Arg(PassedOverWords(drive));
            ++named;
        }
    }
    if (tried > named) {
        text = Phrase("OpenFailure", "%1; %2 more").Arg(std::move(text)).Arg(std::to_string(tried - named));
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

Wording UsbHint(const UsbDiscoveryReport& report, uint8_t byDstId) {
    bool noNode = false;
    // A permission refusal on any drive decides the hint, even if a drive without a generic node
    // came before it, because noNode is looked at only after the loop.
    for (const PassedOverDrive& drive : report.passedOver) {
        if (drive.verdict == DriveVerdict::CannotOpen && IsPermission(drive.error)) {
            return NoAccessToNode();
        }
        noNode = noNode || drive.verdict == DriveVerdict::NoGenericNode;
    }
    if (noNode) {
        return Phrase("OpenFailure", "The sg kernel module makes the SCSI generic nodes: sudo modprobe sg.");
    }
    return Phrase("OpenFailure", "Check that the module is plugged in and answers to device ID %1.")
        .Arg(std::to_string(byDstId));
}

}  // namespace

Wording SerialErrorWords(int32_t nError) {
    // Codes with their own words are named first. A number from 1 to 4095 gets strerror's text,
    // and anything else is shown as a number, so -5 gives "error -5".
    switch (nError) {
        case ERROR_SUCCESS:
            return Phrase("OpenFailure", "no error reported");
        case ERROR_TIMEOUT:
            return Phrase("OpenFailure", "timed out");
        case ERROR_ALREADY_INITIALIZED:
            return Phrase("OpenFailure", "already open");
        case E_INVALIDARG:
            return Phrase("OpenFailure", "a line setting was refused");
        default:
            break;
    }
    // The system's own words.
    if (nError > 0 && nError < 4096) {
        return Wording::Value(std::strerror(nError));
    }
    return Phrase("OpenFailure", "error %1").Arg(std::to_string(nError));
}

std::string SerialErrorText(int32_t nError) {
    return SerialErrorWords(nError).Spell();
}

Wording OpenFailureHintWords(int nErrno, bool bUsb) {
    // An error number not listed here gets an empty hint, which OpenFailureLineWords then leaves
    // out.
    switch (nErrno) {
        case EACCES:
        case EPERM:
            return bUsb ? NoAccessToNode()
                        : Phrase("OpenFailure",
                                 "Your user needs access to the port: add it to the dialout group "
                                 "(sudo usermod -aG dialout $USER) and log in again.");
        case EBUSY:
        case EWOULDBLOCK:
            return Phrase("OpenFailure", "Another program holds it: a port serves one program at a time.");
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return bUsb ? Wording()
                        : Phrase("OpenFailure",
                                 "There is no such device: 'whorlix-cli ports' lists the ports present.");
        case ENOTTY:
            return Phrase("OpenFailure", "It is not a serial port.");
        default:
            return {};
    }
}

std::string OpenFailureHint(int nErrno, bool bUsb) {
    return OpenFailureHintWords(nErrno, bUsb).Spell();
}

OpenFailureReason SerialOpenFailureReason(const std::string& devicePath, int32_t nError) {
    // The reason names the device first: ERROR_TIMEOUT on /dev/ttyUSB0 gives "/dev/ttyUSB0: timed
    // out".
    Wording reason = Phrase("OpenFailure", "%1: %2").Arg(devicePath).Arg(SerialErrorWords(nError));
    if (nError == EACCES || nError == EPERM) {
        // Who may open the device as it stands decides what to do.
        return Reason(std::move(reason), PortAccessHintWords(ReadPortAccess(devicePath)));
    }
    return Reason(std::move(reason), OpenFailureHintWords(nError, false));
}

OpenFailureReason UsbOpenFailureReason(const UsbDiscoveryReport& report, uint8_t byDstId) {
    // No drive was tried, so the reason says none is present and names any drives passed over as
    // not removable.
    if (report.triedDrives == 0) {
        const std::string leftOut = LeftOutNames(report);
        return Reason(
            leftOut.empty()
                ? Phrase("OpenFailure", "no removable disk or CD-ROM drive is present")
                : Phrase("OpenFailure", "no removable disk or CD-ROM drive is present; %1: not removable")
                      .Arg(leftOut),
            Phrase("OpenFailure", "Is the module plugged in?"));
    }
    Wording drives = TriedDrivesWords(report);
    const std::string id = std::to_string(byDstId);
    // When the report names no tried drive, the part after the colon is dropped.
    return Reason(drives.Empty()
                      ? Phrase("OpenFailure", "no drive answered as the module with device ID %1").Arg(id)
                      : Phrase("OpenFailure", "no drive answered as the module with device ID %1: %2")
                            .Arg(id)
                            .Arg(std::move(drives)),
                  UsbHint(report, byDstId));
}

Wording OpenFailureLineWords(const OpenFailureReason& why) {
    if (why.hintWords.Empty()) {
        return why.reasonWords;
    }
    return Phrase("OpenFailure", "%1. %2").Arg(why.reasonWords).Arg(why.hintWords);
}

std::string SpellOpenFailureLine(const Wording& line, const Wording::Translator& translate) {
    std::string text = line.Spell(translate);
    // A line of its own begins with a capital.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

std::string OpenFailureLine(const OpenFailureReason& why) {
    return SpellOpenFailureLine(OpenFailureLineWords(why));
}

std::string FailureBoxText(const LinkFailure& failure, const Wording::Translator& translate) {
    // A failure without a line keeps its box text whole. Otherwise the first line is kept and the
    // rest replaced by the spelled line. With no newline, the whole text counts as the first line.
    if (failure.line.Empty()) {
        return failure.text;
    }
    return failure.text.substr(0, failure.text.find('\n')) + "\n" +
           SpellOpenFailureLine(failure.line, translate);
}

std::string OpenFailureOneLine(const std::string& boxText, const OpenFailureReason& why) {
    // Gives the box's first line, then the reason in brackets, then the hint if there is one. A
    // first line "Cannot open" with the USB reason for no drives gives "Cannot open (no removable
    // disk or CD-ROM drive is present) Is the module plugged in?".
    const std::string first = boxText.substr(0, boxText.find('\n'));
    const std::string line = first + " (" + why.reason + ")";
    return why.hint.empty() ? line : line + " " + why.hint;
}
