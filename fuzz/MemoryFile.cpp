/*
 * Wraps an anonymous memfd in a readable path. Hold empties the file and rewrites it from offset
 * 0, so each reader that opens Path sees exactly the latest bytes.
 */
#include "MemoryFile.h"

#include <sys/mman.h>
#include <unistd.h>

// When memfd_create fails, m_fd stays negative and the path stays empty, so every Hold returns
// false.
MemoryFile::MemoryFile() : m_fd(memfd_create("fuzz-file", MFD_CLOEXEC)) {
    if (m_fd >= 0) {
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
}

MemoryFile::~MemoryFile() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool MemoryFile::Hold(const uint8_t* data, size_t size) {
    if (m_fd < 0 || ftruncate(m_fd, 0) != 0) {
        return false;
    }
    size_t written = 0;
    while (written < size) {
        // pwrite may write only part of the data, so the loop resumes at the next offset until
        // every byte is in.
        const ssize_t n = pwrite(m_fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0) {
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}
