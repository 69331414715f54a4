#include "app/FirmwareFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <new>

namespace {

// Closes the descriptor when the read ends, on every path.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Reads exactly count bytes; false on a read error or an early end of the file.
bool ReadExactly(int fd, uint8_t* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FirmwareFileStatus ReadFirmwareFile(const QString& path, FirmwareImage& image) {
    // The picker's path back into the bytes the file system knows it by.
    const QByteArray name = QFile::encodeName(path);
    FileDescriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        return FirmwareFileStatus::OpenFailed;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > UINT32_MAX) {
        return FirmwareFileStatus::TooLarge;
    }
    // One byte at least, so that an empty file still has a buffer to point at.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    if (!bytes) {
        return FirmwareFileStatus::NoMemory;
    }
    if (!ReadExactly(file.Get(), bytes.get(), static_cast<size_t>(size))) {
        return FirmwareFileStatus::ReadFailed;
    }
    image.bytes = std::move(bytes);
    image.length = static_cast<uint32_t>(size);
    return FirmwareFileStatus::Ok;
}
