/*
 * Finds the module among SCSI drives. Each listed drive is opened and sent the connection test
 * through a WatchedDrive, which records the first request that failed. The first drive to answer
 * with success becomes the device handle. Every drive passed over gets a verdict that is traced
 * and optionally added to a report; PassedOverWords turns a verdict into text. UsbListModuleDrives
 * runs the same test on every drive, using a link state of its own, and returns the names of those
 * that answer.
 */
#include "protocol/UsbDiscovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Trace.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/UsbPacketExchange.h"
#include "transport/UsbVendorCodes.h"

namespace {

constexpr uint8_t DISCOVERY_SOURCE_ID = 0;

// A drive under test: every request goes through to it, and the first one it fails is kept, so that a
// drive that refused the vendor command can be told from one that answered wrongly.
class WatchedDrive : public ScsiBackend {
public:
    explicit WatchedDrive(ScsiBackend& drive) : m_drive(drive) {}

    ScsiOutcome Issue(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer, uint32_t count,
                      uint32_t timeoutSeconds) override {
        const ScsiOutcome outcome = m_drive.Issue(cdb, direction, buffer, count, timeoutSeconds);
        // Only the first failure is kept. A request that did not complete is stored as 0xFF, which
        // PassedOverWords reads as "did not complete".
        if (!m_refused && (!outcome.completed || outcome.status != 0)) {
            m_refused = true;
            m_status = outcome.completed ? outcome.status : 0xFF;
        }
        return outcome;
    }

    bool Refused() const { return m_refused; }
    uint8_t Status() const { return m_status; }

private:
    ScsiBackend& m_drive;
    bool m_refused = false;
    uint8_t m_status = 0;
};

// A buffer holding nothing but filler means no answer bytes arrived.
bool AllFiller(const uint8_t* bytes, size_t count) {
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == USB_FILLER; });
}

// Runs the connection test against one drive: true when a module there answers it with success;
// otherwise the verdict says what the drive did.
bool AnswersConnectionTest(LinkState& link, ScsiBackend& drive, uint8_t byDstId, PassedOverDrive& verdict) {
    // There are three failure outcomes: the exchange worked but returned another result; a request
    // was refused; or the exchange failed without a refusal, which is split by whether any answer
    // bytes arrived.
    WatchedDrive watched(drive);
    if (!MakeCommandPacket(link, CMD_TEST_CONNECTION, DISCOVERY_SOURCE_ID, byDstId)) {
        return false;
    }
    if (UsbSendCommandPacket(link, &watched, CMD_TEST_CONNECTION)) {
        if (link.PacketResult() == ERR_SUCCESS) {
            return true;
        }
        verdict.verdict = DriveVerdict::WrongAnswer;
        verdict.result = link.PacketResult();
    } else if (watched.Refused()) {
        verdict.verdict = DriveVerdict::RefusedVendorCommand;
        verdict.scsiStatus = watched.Status();
    } else {
        verdict.verdict = AllFiller(link.m_packetBuffer, FIXED_PACKET_SIZE) ? DriveVerdict::NoAnswer
                                                                            : DriveVerdict::WrongAnswer;
    }
    return false;
}

void PassOver(const PassedOverDrive& drive, UsbDiscoveryReport* pReport) {
    TRACE("UsbFindDevice - passed over " + PassedOverText(drive));
    if (pReport != nullptr) {
        pReport->passedOver.push_back(drive);
    }
}

}  // namespace

Wording PassedOverWords(const PassedOverDrive& drive) {
    // Room for "0x", two hex digits and the terminator.
    char detail[16] = "";
    switch (drive.verdict) {
        case DriveVerdict::NotRemovable:
            return Phrase("OpenFailure", "%1: not removable").Arg(drive.name);
        case DriveVerdict::NoGenericNode:
            return Phrase("OpenFailure", "%1: no SCSI generic node").Arg(drive.name);
        case DriveVerdict::CannotOpen: {
            // The system's own words for the error.
            const std::string error = drive.error != 0 ? std::strerror(drive.error) : "";
            if (drive.path.empty()) {
                return error.empty()
                           ? Phrase("OpenFailure", "%1: cannot open").Arg(drive.name)
                           : Phrase("OpenFailure", "%1: cannot open: %2").Arg(drive.name).Arg(error);
            }
            return error.empty() ? Phrase("OpenFailure", "%1: cannot open %2").Arg(drive.name).Arg(drive.path)
                                 : Phrase("OpenFailure", "%1: cannot open %2: %3")
                                       .Arg(drive.name)
                                       .Arg(drive.path)
                                       .Arg(error);
        }
        case DriveVerdict::RefusedVendorCommand:
            if (drive.scsiStatus == 0xFF) {
                return Phrase("OpenFailure", "%1: refused the vendor command (the request did not complete)")
                    .Arg(drive.name);
            }
            std::snprintf(detail, sizeof(detail), "0x%02X", drive.scsiStatus);
            return Phrase("OpenFailure", "%1: refused the vendor command (SCSI status %2)")
                .Arg(drive.name)
                .Arg(detail);
        case DriveVerdict::NoAnswer:
            return Phrase("OpenFailure", "%1: no answer to the connection test").Arg(drive.name);
        case DriveVerdict::WrongAnswer:
            // A negative result means no result is reported, so no number is shown.
            if (drive.result < 0) {
                return Phrase("OpenFailure", "%1: wrong answer to the connection test").Arg(drive.name);
            }
            return Phrase("OpenFailure", "%1: wrong answer to the connection test (result %2)")
                .Arg(drive.name)
                .Arg(std::to_string(drive.result));
    }
    // Reached only for a verdict value with no case above; the drive's name is shown alone.
    return Wording::Value(drive.name);
}

std::string PassedOverText(const PassedOverDrive& drive) {
    return PassedOverWords(drive).Spell();
}

bool UsbFindDevice(LinkState& link, ScsiDriveSource& source, UsbHandle& hDevice, uint8_t byDstId,
                   UsbDiscoveryReport* pReport) {
    // Drives left out by the source are reported first and are not counted in triedDrives.
    for (const DriveLeftOut& left : source.LeftOutDrives()) {
        PassedOverDrive drive;
        drive.name = left.name;
        drive.verdict = DriveVerdict::NotRemovable;
        PassOver(drive, pReport);
    }
    for (const std::string& name : source.ListDrives()) {
        if (pReport != nullptr) {
            ++pReport->triedDrives;
        }
        PassedOverDrive drive;
        drive.name = name;
        // A drive that cannot be opened, a busy one among them, is passed over.
        DriveOpenFailure why;
        UsbHandle candidate = source.OpenDriveTellingWhy(name, why);
        if (!candidate) {
            drive.verdict = why.kind == DriveOpenFailure::NoGenericNode ? DriveVerdict::NoGenericNode
                                                                        : DriveVerdict::CannotOpen;
            drive.path = why.path;
            drive.error = why.error;
            PassOver(drive, pReport);
            continue;
        }
        // The first success ends the search, so later drives are neither opened nor reported.
        if (AnswersConnectionTest(link, *candidate, byDstId, drive)) {
            hDevice = std::move(candidate);
            return true;
        }
        // Any other drive is closed again as the candidate goes out of scope.
        PassOver(drive, pReport);
    }
    return false;
}

// Every listed drive is tried, and the verdicts are thrown away. The private LinkState leaves any
// caller's link untouched; only the legacy flag is copied in.
std::vector<std::string> UsbListModuleDrives(ScsiDriveSource& source, uint8_t byDstId, bool bLegacy) {
    // A link of its own, which nobody observes.
    const auto link = std::make_unique<LinkState>();
    link->m_bLegacy = bLegacy;
    std::vector<std::string> found;
    for (const std::string& name : source.ListDrives()) {
        UsbHandle candidate = source.OpenDrive(name);
        PassedOverDrive ignored;
        if (candidate && AnswersConnectionTest(*link, *candidate, byDstId, ignored)) {
            found.push_back(name);
        }
    }
    return found;
}
