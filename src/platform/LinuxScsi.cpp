#include "platform/LinuxScsi.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/FolderEntries.h"
#include "platform/ScsiFailure.h"
#include "platform/Trace.h"

namespace {

// The driver byte without its "sense data present" flag: anything left means the request did not end.
constexpr unsigned DRIVER_FAILURE_MASK = 0x07;
constexpr size_t SENSE_SIZE = 32;

unsigned TimeoutMs(uint32_t seconds) {
    const uint64_t ms = static_cast<uint64_t>(seconds) * 1000;
    return ms > UINT_MAX ? UINT_MAX : static_cast<unsigned>(ms);
}

// A single path component that cannot climb out of the folder it is looked up in.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool HasDigitsFrom(const std::string& name, size_t from) {
    return name.size() > from && std::all_of(name.begin() + static_cast<long>(from), name.end(),
                                             [](char c) { return c >= '0' && c <= '9'; });
}

bool IsGenericNodeName(const std::string& name) {
    return name.rfind("sg", 0) == 0 && HasDigitsFrom(name, 2);
}

bool IsCdRomName(const std::string& name) {
    return name.rfind("sr", 0) == 0 && HasDigitsFrom(name, 2);
}

// Entry names of a folder in byte order; empty when it cannot be read.
std::vector<std::string> SortedEntries(const std::string& path) {
    std::vector<std::string> names = FolderEntries(path);
    std::sort(names.begin(), names.end());
    return names;
}

// The first line of a small attribute file, without its line end; empty when it cannot be read.
std::string ReadAttribute(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char text[64];
    ssize_t got;
    do {
        got = read(fd, text, sizeof(text));
    } while (got < 0 && errno == EINTR);
    close(fd);
    if (got <= 0) {
        return {};
    }
    std::string value(text, static_cast<size_t>(got));
    return value.substr(0, value.find_first_of("\r\n"));
}

// Names a request that reached the device and failed there, or in the host adapter or its driver.
void TraceFailedRequest(const uint8_t (&cdb)[6], const sg_io_hdr_t& io, const uint8_t (&sense)[SENSE_SIZE]) {
    if (!TraceEnabled()) {
        return;
    }
    ScsiRequestEnd end;
    end.status = io.status;
    end.hostStatus = io.host_status;
    end.driverStatus = io.driver_status;
    // The kernel says how much sense it wrote; never more than the buffer it was given.
    end.sense = DecodeScsiSense(sense, std::min<size_t>(io.sb_len_wr, sizeof(sense)));
    TRACE("LinuxScsiBackend::Issue - " + ScsiCommandText(cdb) + " failed: " + ScsiRequestEndText(end));
}

}  // namespace

LinuxScsiBackend::~LinuxScsiBackend() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

ScsiOutcome LinuxScsiBackend::Issue(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer,
                                    uint32_t count, uint32_t timeoutSeconds) {
    ScsiOutcome outcome;
    if (m_fd < 0 || (buffer == nullptr && count != 0)) {
        return outcome;
    }
    if (m_gone) {
        TRACE("LinuxScsiBackend::Issue - " + ScsiCommandText(cdb) + ": the drive is gone");
        return outcome;
    }
    uint8_t command[6];
    std::memcpy(command, cdb, sizeof(command));
    uint8_t sense[SENSE_SIZE] = {};

    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = sizeof(command);
    io.cmdp = command;
    io.dxfer_direction = count == 0                       ? SG_DXFER_NONE
                         : direction == ScsiDirection::In ? SG_DXFER_FROM_DEV
                                                          : SG_DXFER_TO_DEV;
    io.dxfer_len = count;
    io.dxferp = buffer;
    io.mx_sb_len = sizeof(sense);
    io.sbp = sense;
    io.timeout = TimeoutMs(timeoutSeconds);

    // SG_IO blocks until the request ends whatever O_NONBLOCK says. It is not repeated after EINTR: the
    // command may already have reached the module.
    if (ioctl(m_fd, SG_IO, &io) != 0) {
        const int error = errno;
        if (error == ENODEV || error == ENXIO) {
            m_gone = true;
        }
        TRACE("LinuxScsiBackend::Issue - " + ScsiCommandText(cdb) +
              ": SG_IO failed: " + std::strerror(error) + " (errno " + std::to_string(error) + ")");
        return outcome;
    }
    outcome.completed = io.host_status == 0 && (io.driver_status & DRIVER_FAILURE_MASK) == 0;
    outcome.status = io.status;
    outcome.transferred = ScsiBytesMoved(count, io.resid);
    if (!outcome.completed || outcome.status != 0) {
        TraceFailedRequest(cdb, io, sense);
    }
    return outcome;
}

uint32_t ScsiBytesMoved(uint32_t requested, int resid) {
    // A residue outside the request cannot be sorted out: count nothing as moved.
    if (resid < 0 || static_cast<uint32_t>(resid) > requested) {
        return 0;
    }
    return requested - static_cast<uint32_t>(resid);
}

UsbHandle OpenScsiGenericNode(const std::string& path, int* pError) {
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (pError != nullptr) {
            *pError = error;
        }
        return nullptr;
    }
    return std::make_unique<LinuxScsiBackend>(fd);
}

SysfsScsiDriveSource::SysfsScsiDriveSource(std::string sysRoot, std::string devRoot)
    : m_sysRoot(std::move(sysRoot)), m_devRoot(std::move(devRoot)) {}

std::vector<std::string> SysfsScsiDriveSource::ListDrives() {
    const std::string blockRoot = m_sysRoot + "/block/";
    std::vector<std::string> drives;
    for (const std::string& name : SortedEntries(blockRoot)) {
        if (IsCdRomName(name) || ReadAttribute(blockRoot + name + "/removable") == "1") {
            drives.push_back(name);
        }
    }
    return drives;
}

std::string SysfsScsiDriveSource::GenericNodeOf(const std::string& name) const {
    if (!IsPlainName(name)) {
        return {};
    }
    const std::string device = m_sysRoot + "/block/" + name + "/device";
    for (const std::string& entry : SortedEntries(device + "/scsi_generic")) {
        if (IsGenericNodeName(entry)) {
            return entry;
        }
    }
    // Kernels with the deprecated sysfs layout show the node as a link named "scsi_generic:sgN" instead.
    const std::string oldPrefix = "scsi_generic:";
    for (const std::string& entry : SortedEntries(device)) {
        if (entry.rfind(oldPrefix, 0) == 0 && IsGenericNodeName(entry.substr(oldPrefix.size()))) {
            return entry.substr(oldPrefix.size());
        }
    }
    return {};
}

std::vector<DriveLeftOut> SysfsScsiDriveSource::LeftOutDrives() {
    const std::string blockRoot = m_sysRoot + "/block/";
    const std::vector<std::string> listed = ListDrives();
    std::vector<DriveLeftOut> left;
    for (const std::string& name : SortedEntries(blockRoot)) {
        const bool isHardware = access((blockRoot + name + "/device").c_str(), F_OK) == 0;
        if (isHardware && std::find(listed.begin(), listed.end(), name) == listed.end()) {
            left.push_back({name, "not removable"});
        }
    }
    return left;
}

UsbHandle SysfsScsiDriveSource::OpenDrive(const std::string& name) {
    DriveOpenFailure ignored;
    return OpenDriveTellingWhy(name, ignored);
}

UsbHandle SysfsScsiDriveSource::OpenDriveTellingWhy(const std::string& name, DriveOpenFailure& why) {
    const std::string node = GenericNodeOf(name);
    if (node.empty()) {
        why = {DriveOpenFailure::NoGenericNode, "", 0};
        return nullptr;
    }
    const std::string path = m_devRoot + "/" + node;
    int error = 0;
    UsbHandle drive = OpenScsiGenericNode(path, &error);
    if (!drive) {
        why = {DriveOpenFailure::CannotOpen, path, error};
    }
    return drive;
}
