#include "platform/LinuxScsi.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/FolderEntries.h"
#include "platform/ScsiFailure.h"
#include "platform/Trace.h"

namespace {

// The driver byte without its "sense data present" flag: anything left means the request did not end.
constexpr unsigned DRIVER_FAILURE_MASK = 0x07;
constexpr size_t SENSE_SIZE = 32;
// How long past a request's own time-out its report is waited for.
constexpr uint32_t KERNEL_REPORT_MARGIN_MS = 1000;
// The pause between tries to collect a request while another one's report keeps the node readable.
constexpr uint32_t OTHER_READY_PAUSE_MS = 2;
// The first driver version that queues sg_io_hdr requests.
constexpr int SG_V3_VERSION = 30000;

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
    if (!CheckGenericNode(cdb)) {
        return outcome;
    }
    io.pack_id = NextPackId();

    if (!Submit(cdb, io) || !Collect(cdb, io)) {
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

bool LinuxScsiBackend::CheckGenericNode(const uint8_t (&cdb)[6]) {
    // Requests are written to the node: on anything but a SCSI generic node that would write to a file.
    if (m_version == 0) {
        int version = 0;
        m_version = ioctl(m_fd, SG_GET_VERSION_NUM, &version) == 0 && version > 0 ? version : -1;
    }
    if (m_version < SG_V3_VERSION) {
        TRACE("LinuxScsiBackend::Issue - " + ScsiCommandText(cdb) +
              ": not a SCSI generic node that takes requests");
        return false;
    }
    return true;
}

int LinuxScsiBackend::NextPackId() {
    if (!m_packIdsForced) {
        // Each read then collects its own request only, never one that a stop abandoned earlier.
        int on = 1;
        m_packIdsForced = ioctl(m_fd, SG_SET_FORCE_PACK_ID, &on) == 0;
    }
    m_packId = m_packId == INT_MAX ? 1 : m_packId + 1;
    return m_packId;
}

void LinuxScsiBackend::NoteFailedCall(const uint8_t (&cdb)[6], const char* call, int error) {
    if (error == ENODEV || error == ENXIO) {
        m_gone = true;
    }
    TRACE("LinuxScsiBackend::Issue - " + ScsiCommandText(cdb) + ": " + call +
          " failed: " + std::strerror(error) + " (errno " + std::to_string(error) + ")");
}

bool LinuxScsiBackend::Submit(const uint8_t (&cdb)[6], sg_io_hdr_t& io) {
    // Queued rather than sent with SG_IO, which blocks until the request ends whatever a stop says. Not
    // repeated after EINTR: the command may already have reached the module.
    const ssize_t written = write(m_fd, &io, sizeof(io));
    if (written != static_cast<ssize_t>(sizeof(io))) {
        NoteFailedCall(cdb, "queueing the request", written < 0 ? errno : EIO);
        return false;
    }
    return true;
}

bool LinuxScsiBackend::Collect(const uint8_t (&cdb)[6], sg_io_hdr_t& io) {
    // The kernel ends the request at its time-out; its report gets a moment more to arrive.
    const uint64_t waitMs = static_cast<uint64_t>(io.timeout) + KERNEL_REPORT_MARGIN_MS;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    WaitPacer pacer(m_wait);
    bool otherReady = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            return Abandon(cdb, "its time-out passed");
        }
        // An abandoned request that ended keeps the node readable: then only a short pause is waited.
        const uint32_t slice =
            otherReady ? OTHER_READY_PAUSE_MS : static_cast<uint32_t>(std::min<long>(left, UINT32_MAX));
        const WaitEnd end = WaitReadable(otherReady ? -1 : m_fd, slice, m_wait, &pacer);
        if (end == WaitEnd::Stopped) {
            return Abandon(cdb, "a stop was asked for");
        }
        if (end == WaitEnd::Failed) {
            NoteFailedCall(cdb, "waiting for the request", errno);
            return false;
        }
        if (end == WaitEnd::TimedOut && !otherReady) {
            return Abandon(
                cdb, m_wait != nullptr && m_wait->capMs != 0 ? "the wait was capped" : "its time-out passed");
        }
        sg_io_hdr_t done{};
        done.interface_id = 'S';
        done.pack_id = io.pack_id;
        const ssize_t got = read(m_fd, &done, sizeof(done));
        if (got == static_cast<ssize_t>(sizeof(done)) && done.pack_id == io.pack_id) {
            io = done;
            return true;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            otherReady = m_packIdsForced;
            continue;
        }
        NoteFailedCall(cdb, "collecting the request", got < 0 ? errno : EIO);
        return false;
    }
}

bool LinuxScsiBackend::Abandon(const uint8_t (&cdb)[6], const char* why) {
    // The kernel keeps the request until it ends and drops its report when the node is closed; its data
    // would only be copied out by a read, which never asks for it. Without reads by pack ID the next read
    // could collect it into a buffer that is gone, so the node takes no more requests.
    TRACE("LinuxScsiBackend::Issue - " + ScsiCommandText(cdb) + ": abandoned: " + why);
    if (!m_packIdsForced) {
        m_gone = true;
    }
    return false;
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
