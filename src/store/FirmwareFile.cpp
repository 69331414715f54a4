#include "store/FirmwareFile.h"

#include <new>

#include "platform/RegularFile.h"

FirmwareFileStatus ReadFirmwareFile(const std::string& path, FirmwareImage& image) {
    uint64_t size = 0;
    const FileDescriptor file = OpenRegularFileForReading(path.c_str(), &size);
    if (!file.IsOpen()) {
        return FirmwareFileStatus::OpenFailed;
    }
    if (size > UINT32_MAX) {
        return FirmwareFileStatus::TooLarge;
    }
    // One byte at least, so that an empty file still has a buffer to point at.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    if (!bytes) {
        return FirmwareFileStatus::NoMemory;
    }
    if (ReadUpTo(file.Get(), bytes.get(), static_cast<size_t>(size)) != static_cast<ssize_t>(size)) {
        return FirmwareFileStatus::ReadFailed;
    }
    image.bytes = std::move(bytes);
    image.length = static_cast<uint32_t>(size);
    return FirmwareFileStatus::Ok;
}
