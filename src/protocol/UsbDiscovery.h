#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ScsiBackend.h"
#include "protocol/Wording.h"

struct LinkState;

// Why discovery passed over a drive.
enum class DriveVerdict {
    NotRemovable,          // neither a removable disk nor a CD-ROM drive: never tried
    NoGenericNode,         // no SCSI generic node to send vendor commands to
    CannotOpen,            // its node would not open (error, path)
    RefusedVendorCommand,  // the drive ended a vendor command with a SCSI status other than GOOD
    NoAnswer,              // it took the command but only ever answered with filler
    WrongAnswer,           // what came back failed the packet checks, or the module answered with a failure
};

struct PassedOverDrive {
    std::string name;
    DriveVerdict verdict = DriveVerdict::WrongAnswer;
    std::string path;        // CannotOpen: the node, when known
    int error = 0;           // CannotOpen: errno of the open, 0 when not known
    uint8_t scsiStatus = 0;  // RefusedVendorCommand: the status; 0xFF when the request did not complete
    int32_t result = -1;     // WrongAnswer: the module's result code; -1 when the answer failed its checks
};

// Every drive a discovery passed over, in the order it met them; the drives left out of the source's list
// ("not removable") first.
struct UsbDiscoveryReport {
    std::vector<PassedOverDrive> passedOver;
    int triedDrives = 0;  // drives of the list that discovery tried
};

// "sdb: refused the vendor command (SCSI status 0x02)": one drive, for the trace and the failure message;
// the words in parts for the window's message box.
Wording PassedOverWords(const PassedOverDrive& drive);
std::string PassedOverText(const PassedOverDrive& drive);

// Finds the module answering to byDstId among the drives of the source and stores its handle in hDevice;
// drives that do not answer are closed again. hDevice is left unchanged on failure. The connection tests
// go through the link's packet buffer, seen by its observers. Each drive passed over writes a trace line
// and, when pReport is given, goes into it.
bool UsbFindDevice(LinkState& link, ScsiDriveSource& source, UsbHandle& hDevice, uint8_t byDstId,
                   UsbDiscoveryReport* pReport = nullptr);

// The names of every drive of the source at which a module answers to byDstId, in the order discovery
// tries them, with the poll limits of the edition's command set. Each drive is closed again.
std::vector<std::string> UsbListModuleDrives(ScsiDriveSource& source, uint8_t byDstId, bool bLegacy = false);
