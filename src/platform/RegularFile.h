#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Files the programs read and write. A path the user picks may name anything: a pipe, a device, a folder,
// a huge sparse file. Reading takes regular files only and never blocks in open(); writing goes to a
// regular file or a new one, in full or not at all.

// Owns one file descriptor and closes it at the end.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    int Release();
    void Close();

private:
    int m_fd = -1;
};

// Opens a regular file (or a link to one) for reading. Anything else is refused without waiting: a pipe
// without writer, a device, a folder. A closed descriptor on failure, with errno telling why (EINVAL for
// a file that is not a regular one). The size the file had when opened goes to pnSize when given.
FileDescriptor OpenRegularFileForReading(const char* pszPath, uint64_t* pnSize = nullptr);

// Reads until nCount bytes arrived or the file ended. The number of bytes read, or -1 on a read error.
ssize_t ReadUpTo(int fd, void* pBuffer, size_t nCount);

// Writes a file so that it is either replaced in full or left as it was: the bytes go to a new file in
// the target's folder, which is synced and then renamed over the target. A target that exists must be a
// regular file (a link to one is followed and the file it names replaced); a pipe, a device or a folder is
// refused before anything is written. A new file gets the mode 0666 less the umask, a replaced one keeps
// its mode.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    // Whatever was not committed is removed.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file for the target. False, with nothing created, when the target cannot be
    // written.
    bool Begin(const char* pszPath);
    // Appends bytes. False once any write failed; the file is then never committed.
    bool Write(const void* pData, size_t nCount);
    // Puts the file in place of the target. False when anything failed; the target is then as it was.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    std::string m_target;
    std::string m_temporary;
    FileDescriptor m_file;
    bool m_failed = false;
};

// Whether a file could be written at the path now, tried as AtomicFileWriter begins (a file made beside the
// target and removed again): false with errno telling why. A program checks its targets with it before it
// does the work whose result goes there.
bool CanWriteFile(const char* pszPath);

// The whole file in one call, as AtomicFileWriter writes it.
bool WriteFileAtomically(const char* pszPath, const void* pData, size_t nCount);
