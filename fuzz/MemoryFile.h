#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A regular file in memory with a path the file readers can open, refilled for every input without
// touching the disk.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Makes the file hold exactly these bytes; false when it cannot.
    bool Hold(const uint8_t* data, size_t size);
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};
