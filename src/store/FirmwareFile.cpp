/*
 * Reads a firmware file whole into memory after checking that its size fits a 32-bit length, and
 * maps each read status to the message shown to the user.
 */
#include "store/FirmwareFile.h"

#include <new>

#include "platform/RegularFile.h"

FirmwareFileStatus ReadFirmwareFile(const std::string& path, FirmwareImage& image) {
    uint64_t size = 0;
    const FileDescriptor file = OpenRegularFileForReading(path.c_str(), &size);
    if (!file.IsOpen()) {
        return FirmwareFileStatus::OpenFailed;
    }
    // Checked before allocating, so an oversized file fails at once and the cast to uint32_t below
    // cannot lose bits.
    if (size > UINT32_MAX) {
        return FirmwareFileStatus::TooLarge;
    }
    // One byte at least, so that an empty file still has a buffer to point at.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    // The nothrow new gives null instead of throwing, so a lack of memory becomes a status.
    if (!bytes) {
        return FirmwareFileStatus::NoMemory;
    }
    // A short read, such as a file cut down after it was opened, fails the whole read. The image
    // is assigned only after this check, so it stays as it was on any failure.
    if (ReadUpTo(file.Get(), bytes.get(), static_cast<size_t>(size)) != static_cast<ssize_t>(size)) {
        return FirmwareFileStatus::ReadFailed;
    }
    image.bytes = std::move(bytes);
    image.length = static_cast<uint32_t>(size);
    return FirmwareFileStatus::Ok;
}

const char* FirmwareFileMessage(FirmwareFileStatus status) {
    switch (status) {
        case FirmwareFileStatus::Ok:
            return nullptr;
        case FirmwareFileStatus::OpenFailed:
            return "Error opening firmware file!";
        case FirmwareFileStatus::TooLarge:
            return "Firmware file is too large (more than 4294967295 bytes)!";
        case FirmwareFileStatus::NoMemory:
            return "Not enough memory to read firmware file!";
        case FirmwareFileStatus::ReadFailed:
            return "Error reading firmware file!";
    }
    // Reached only for a value outside the enum.
    return "Error reading firmware file!";
}
