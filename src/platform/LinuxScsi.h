#pragma once
#include <scsi/sg.h>

#include <string>
#include <vector>

#include "platform/ScsiBackend.h"

// The module's drive on Linux: SG_IO requests on the drive's SCSI generic node (/dev/sgN), which needs only
// the node's file permissions, where vendor commands on the block device would need CAP_SYS_RAWIO.
class LinuxScsiBackend : public ScsiBackend {
public:
    // Takes ownership of an open descriptor.
    explicit LinuxScsiBackend(int fd) : m_fd(fd) {}
    ~LinuxScsiBackend() override;
    LinuxScsiBackend(const LinuxScsiBackend&) = delete;
    LinuxScsiBackend& operator=(const LinuxScsiBackend&) = delete;

    // A request that the kernel refuses, that times out or that the transport aborts has not completed,
    // nor has one that the wait's stop or cap ended: that one is abandoned, and left to the kernel. Once
    // the drive is gone (ENODEV or ENXIO), every later request fails at once.
    ScsiOutcome Issue(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer, uint32_t count,
                      uint32_t timeoutSeconds) override;

private:
    // False, after a trace, unless the descriptor is a SCSI generic node of a driver that queues requests.
    bool CheckGenericNode(const uint8_t (&cdb)[6]);
    int NextPackId();
    // Queues the request on the node.
    bool Submit(const uint8_t (&cdb)[6], sg_io_hdr_t& io);
    // Waits for the request's report and reads it into io; false when it failed or was abandoned.
    bool Collect(const uint8_t (&cdb)[6], sg_io_hdr_t& io);
    bool Abandon(const uint8_t (&cdb)[6], const char* why);
    void NoteFailedCall(const uint8_t (&cdb)[6], const char* call, int error);

    int m_fd;
    bool m_gone = false;
    int m_version = 0;  // the driver's; -1 when the node is none
    bool m_packIdsForced = false;
    int m_packId = 0;
};

// The bytes a request of `requested` bytes moved, in either direction, from the residue SG_IO reports
// (the bytes it did not move); 0 for a residue that does not fit the request.
uint32_t ScsiBytesMoved(uint32_t requested, int resid);

// Opens a SCSI generic node for requests, without waiting on a busy drive; null when it cannot be opened,
// with the errno of the open in *pError when given.
UsbHandle OpenScsiGenericNode(const std::string& path, int* pError = nullptr);

// The drives of /sys/block that can hold the module: removable disks (removable = 1) and CD-ROM drives
// (sr*), in name order. Both roots are parameters so that tests can build their own trees.
class SysfsScsiDriveSource : public ScsiDriveSource {
public:
    explicit SysfsScsiDriveSource(std::string sysRoot = "/sys", std::string devRoot = "/dev");

    std::vector<std::string> ListDrives() override;
    // Opens <devRoot>/<sgN>, the SCSI generic node of the block device; null when it has none or the node
    // cannot be opened.
    UsbHandle OpenDrive(const std::string& name) override;
    UsbHandle OpenDriveTellingWhy(const std::string& name, DriveOpenFailure& why) override;
    // The block devices of real hardware (those with a device folder) that are neither removable nor
    // CD-ROM drives: "not removable". Loop, RAM and mapper devices are none of the module's.
    std::vector<DriveLeftOut> LeftOutDrives() override;

    // The name of the block device's SCSI generic node ("sg2"), empty when it has none.
    std::string GenericNodeOf(const std::string& name) const;

    const std::string& SysRoot() const { return m_sysRoot; }
    const std::string& DevRoot() const { return m_devRoot; }

private:
    std::string m_sysRoot;
    std::string m_devRoot;
};
