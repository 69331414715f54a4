#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DeviceWait.h"

// One SCSI device that takes 6-byte command blocks: the module's drive on the USB path. The Linux
// implementation sends SG_IO requests to the drive's SCSI generic node; the simulated module provides
// another.
enum class ScsiDirection { In, Out };

struct ScsiOutcome {
    bool completed = false;    // the request reached the device and ended
    uint8_t status = 0xFF;     // SCSI status; 0 is GOOD
    uint32_t transferred = 0;  // bytes moved, in either direction; a drive may move fewer than asked
};

class ScsiBackend {
public:
    virtual ~ScsiBackend() = default;
    virtual ScsiOutcome Issue(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer,
                              uint32_t count, uint32_t timeoutSeconds) = 0;
    // How requests wait from now on: the owning link's stop, pump and cap; null for a plain wait. The wait
    // must outlive the backend or be replaced first. A request the stop or the cap ends has not completed.
    void SetWait(const DeviceWait* wait) { m_wait = wait; }

protected:
    const DeviceWait* m_wait = nullptr;
};

// An open drive; null means none.
using UsbHandle = std::unique_ptr<ScsiBackend>;

// Why a drive could not be opened for vendor commands.
struct DriveOpenFailure {
    enum Kind { CannotOpen, NoGenericNode };
    Kind kind = CannotOpen;
    std::string path;  // the node that would not open, when the source knows it
    int error = 0;     // errno of that open; 0 when the source does not know it
};

// A drive the source does not offer to discovery although it might have been the module's, and why.
struct DriveLeftOut {
    std::string name;
    std::string reason;  // "not removable"
};

// Where USB discovery looks for drives: the removable disks and CD-ROM drives in the platform's order,
// each of which can be opened for vendor commands.
class ScsiDriveSource {
public:
    virtual ~ScsiDriveSource() = default;
    // Names of the candidate drives, in the order discovery tries them.
    virtual std::vector<std::string> ListDrives() = 0;
    // Opens a drive for vendor commands without waiting on a busy one; null when it cannot be opened.
    virtual UsbHandle OpenDrive(const std::string& name) = 0;
    // Opens a drive as OpenDrive does and, when it cannot, says why as far as the source can tell.
    virtual UsbHandle OpenDriveTellingWhy(const std::string& name, DriveOpenFailure& why);
    // The drives left out of ListDrives that a module could have been, each with why; none by default.
    virtual std::vector<DriveLeftOut> LeftOutDrives() { return {}; }
};

// The system's removable disks and CD-ROM drives.
ScsiDriveSource& SystemScsiDriveSource();
// A program's own choice of drives: the system's unless the program (its built-in simulator) installed
// another. Returns the source it replaces; null restores the system's. Links do not read it: their owner
// gives each link its source.
ScsiDriveSource* SetScsiDriveSource(ScsiDriveSource* source);
ScsiDriveSource& CurrentScsiDriveSource();
