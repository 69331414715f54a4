/*
 * Writes a pcapng capture that several links share under one mutex. Open puts the section header
 * in place atomically and reopens the file for appending; AddInterface gives each link an index;
 * Write sends a link's interface block together with its first packet block, zeroing private
 * payloads first when asked. Close syncs and closes, and fails when any write failed or events
 * were missed. The first write error stops all later writes.
 */
#include "protocol/CaptureWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "protocol/CapturePrivacy.h"

#ifndef WHORLIX_VERSION
#error "the build passes the project's version as WHORLIX_VERSION"
#endif

namespace {

std::string Reason(int error) {
    // An errno of 0 would read as success, so it becomes EIO.
    return std::strerror(error != 0 ? error : EIO);
}

// Opens the file just put in place for appending, refusing anything that is no longer a regular file.
FileDescriptor OpenForAppending(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    // fstat checks the descriptor that was opened, not the path; anything other than a regular
    // file is closed and reported as EINVAL.
    if (fd.IsOpen() && (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))) {
        fd.Close();
        errno = EINVAL;
    }
    return fd;
}

}  // namespace

std::string CaptureApplicationName() {
    return std::string("Whorlix ") + WHORLIX_VERSION;
}

CaptureInterface CaptureInterfaceFor(const std::string& port, bool usb, uint32_t baud, int deviceId) {
    CaptureInterface interface;
    interface.name = port;
    const std::string device = "device ID " + std::to_string(deviceId);
    if (usb) {
        interface.description = "whorlix USB, " + device;
    } else {
        interface.description = "whorlix serial " + std::to_string(baud) + " baud, " + device;
        interface.speed = baud;
    }
    return interface;
}

bool CaptureWriter::Open(const std::string& path, std::string& failure) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::vector<uint8_t> header = PcapngSectionHeader(CaptureApplicationName());
    // Cleared so that a failure that leaves errno untouched reports EIO through Reason.
    errno = 0;
    if (!WriteFileAtomically(path.c_str(), header.data(), header.size())) {
        failure = path + ": the capture cannot be written (" + Reason(errno) + ")";
        return false;
    }
    m_fd = OpenForAppending(path);
    if (!m_fd.IsOpen()) {
        failure = path + ": the capture cannot be written (" + Reason(errno) + ")";
        return false;
    }
    m_path = path;
    return true;
}

uint32_t CaptureWriter::AddInterface(const CaptureInterface& interface) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // An index into m_links, not the file's interface ID, which is given only when the link's
    // first record is written.
    m_links.push_back({interface, false, 0});
    return static_cast<uint32_t>(m_links.size() - 1);
}

bool CaptureWriter::Append(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(m_fd.Get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            // A write of zero bytes counts as a full disk.
            m_error = wrote < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

void CaptureWriter::Write(uint32_t link, CaptureRecord record) {
    // Done before taking the lock, since it touches only this copy of the record.
    if (m_leaveOut) {
        LeaveOutPayload(record);
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_fd.IsOpen() || m_error != 0 || link >= m_links.size()) {
        return;
    }
    Link& entry = m_links[link];
    std::vector<uint8_t> bytes;
    if (!entry.written) {
        bytes = PcapngInterfaceBlock(entry.interface);
        // File IDs follow the order in which links first write: a link added first but writing
        // second gets ID 1.
        entry.fileId = m_interfacesWritten;
    }
    record.interfaceId = entry.fileId;
    const std::vector<uint8_t> block = PcapngPacketBlock(record);
    bytes.insert(bytes.end(), block.begin(), block.end());
    // The interface and its first record go out in one write, so that no record is ever without its link.
    if (Append(bytes) && !entry.written) {
        entry.written = true;
        ++m_interfacesWritten;
    }
}

void CaptureWriter::NoteMissed(uint64_t events) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_missed += events;
}

bool CaptureWriter::Close(std::string& failure) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd.IsOpen()) {
        // An EINVAL from fsync is not counted as a failure.
        if (m_error == 0 && ::fsync(m_fd.Get()) != 0 && errno != EINVAL) {
            m_error = errno;
        }
        if (::close(m_fd.Release()) != 0 && m_error == 0 && errno != EINTR) {
            m_error = errno;
        }
    }
    if (m_error != 0) {
        failure = m_path + ": the capture could not be written whole (" + Reason(m_error) + ")";
        return false;
    }
    // A missed count makes an otherwise sound file fail, so the caller learns that it is
    // incomplete.
    if (m_missed != 0) {
        failure = m_path + ": the capture misses " + std::to_string(m_missed) +
                  " of the link's events, which came faster than they could be handed over";
        return false;
    }
    return true;
}
