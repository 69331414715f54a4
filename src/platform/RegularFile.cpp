#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>

namespace {

// Links followed before a target counts as a loop, as the kernel counts them.
constexpr int MAX_LINK_HOPS = 40;
// Bytes of the target's name kept in the temporary file's name, so that the name stays within NAME_MAX.
constexpr size_t MAX_NAME_KEPT = 200;
// Names tried for the temporary file before giving up.
constexpr int MAX_NAME_TRIES = 100;

// The error of a file that is not a regular one.
int NotRegularError(mode_t mode) {
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

// The folder part of a path with its closing slash, empty for a name in the current folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a symbolic link holds; false when it cannot be read.
bool ReadLink(const std::string& path, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof(buffer));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer)) {
        if (length >= 0) {
            errno = ENAMETOOLONG;
        }
        return false;
    }
    target.assign(buffer, static_cast<size_t>(length));
    return true;
}

// The file a write to the path replaces, links followed: an existing regular file or a name that is free.
// info describes the existing file; exists says whether there is one.
bool FindWriteTarget(const std::string& path, std::string& target, struct stat& info, bool& exists) {
    std::string current = path;
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                return false;
            }
            // A new file; a dangling link creates the file it names.
            exists = false;
            target = current;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (!S_ISREG(info.st_mode)) {
                errno = NotRegularError(info.st_mode);
                return false;
            }
            exists = true;
            target = current;
            return true;
        }
        std::string link;
        if (!ReadLink(current, link)) {
            return false;
        }
        current = link[0] == '/' ? link : FolderOf(current) + link;
    }
    errno = ELOOP;
    return false;
}

// Letters for the temporary file's name, different at every call.
std::string UniqueSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> s_count{0};
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof(bits), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bits))) {
        bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<uint64_t>(::getpid()) << 40;
    }
    bits ^= (s_count.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += kLetters[bits % (sizeof(kLetters) - 1)];
        bits /= sizeof(kLetters) - 1;
    }
    return suffix;
}

// Creates a file of a name of its own in the target's folder, for the bytes that will replace the target.
FileDescriptor CreateFileBeside(const std::string& target, std::string& created) {
    const std::string stem = FolderOf(target) + "." + NameOf(target).substr(0, MAX_NAME_KEPT) + ".";
    for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
        const std::string name = stem + UniqueSuffix();
        // 0666 less the umask (and a folder's default ACL), as for any file the user creates.
        FileDescriptor file(
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666));
        if (file.IsOpen()) {
            created = name;
            return file;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return FileDescriptor();
}

// Writes all bytes, or false.
bool WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, data, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// Makes a rename in the folder last across a power cut; a folder that cannot be synced is no failure of
// the write, which has already taken place.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    Close();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int FileDescriptor::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void FileDescriptor::Close() {
    if (m_fd >= 0) {
        const int error = errno;
        ::close(m_fd);
        errno = error;
        m_fd = -1;
    }
}

FileDescriptor OpenRegularFileForReading(const char* pszPath, uint64_t* pnSize) {
    // A look before the open keeps a device from being opened at all (a serial line would raise its modem
    // lines, a tape would rewind).
    struct stat info {};
    if (::stat(pszPath, &info) != 0) {
        return FileDescriptor();
    }
    if (!S_ISREG(info.st_mode)) {
        errno = NotRegularError(info.st_mode);
        return FileDescriptor();
    }
    // Without waiting all the same: the name may have been replaced by a pipe in the meantime.
    FileDescriptor file(::open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0) {
        file.Close();
        return FileDescriptor();
    }
    if (!S_ISREG(info.st_mode) || info.st_size < 0) {
        file.Close();
        errno = NotRegularError(info.st_mode);
        return FileDescriptor();
    }
    // A regular file reads as usual from here on.
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    if (pnSize != nullptr) {
        *pnSize = static_cast<uint64_t>(info.st_size);
    }
    return file;
}

ssize_t ReadUpTo(int fd, void* pBuffer, size_t nCount) {
    uint8_t* out = static_cast<uint8_t*>(pBuffer);
    size_t done = 0;
    while (done < nCount) {
        const ssize_t count = ::read(fd, out + done, nCount - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return -1;
        }
        if (count == 0) {
            break;
        }
        done += static_cast<size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

bool AtomicFileWriter::Begin(const char* pszPath) {
    Discard();
    m_failed = false;
    if (pszPath == nullptr || pszPath[0] == '\0') {
        errno = ENOENT;
        return false;
    }
    struct stat info {};
    bool exists = false;
    std::string target;
    if (!FindWriteTarget(pszPath, target, info, exists)) {
        return false;
    }
    const std::string name = NameOf(target);
    if (name.empty()) {
        errno = EISDIR;
        return false;
    }
    // A file the user may not write is not replaced, although the folder would allow it.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        return false;
    }
    m_file = CreateFileBeside(target, m_temporary);
    if (!m_file.IsOpen()) {
        return false;
    }
    m_target = target;
    if (exists) {
        // The file that replaces another keeps its owner, where the user may give it, and its mode.
        struct stat created {};
        if (::fstat(m_file.Get(), &created) == 0 &&
            (created.st_uid != info.st_uid || created.st_gid != info.st_gid)) {
            [[maybe_unused]] const int ignored = ::fchown(m_file.Get(), info.st_uid, info.st_gid);
        }
        if (::fchmod(m_file.Get(), info.st_mode & 07777) != 0) {
            Discard();
            return false;
        }
    }
    return true;
}

bool AtomicFileWriter::Write(const void* pData, size_t nCount) {
    if (!m_file.IsOpen() || m_failed) {
        return false;
    }
    if (!WriteAll(m_file.Get(), static_cast<const uint8_t*>(pData), nCount)) {
        m_failed = true;
    }
    return !m_failed;
}

bool AtomicFileWriter::Commit() {
    if (!m_file.IsOpen() || m_failed) {
        Discard();
        return false;
    }
    // Every byte on the disk before the name moves: a crash leaves the old file or the new one.
    bool done = ::fsync(m_file.Get()) == 0;
    done = ::close(m_file.Release()) == 0 && done;
    if (!done || ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        Discard();
        return false;
    }
    m_temporary.clear();
    SyncFolder(FolderOf(m_target));
    return true;
}

void AtomicFileWriter::Discard() {
    m_file.Close();
    if (!m_temporary.empty()) {
        const int error = errno;
        ::unlink(m_temporary.c_str());
        errno = error;
        m_temporary.clear();
    }
}

bool WriteFileAtomically(const char* pszPath, const void* pData, size_t nCount) {
    AtomicFileWriter writer;
    return writer.Begin(pszPath) && writer.Write(pData, nCount) && writer.Commit();
}

bool CanWriteFile(const char* pszPath) {
    AtomicFileWriter probe;
    if (!probe.Begin(pszPath)) {
        return false;
    }
    probe.Discard();
    return true;
}
