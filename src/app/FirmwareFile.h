#pragma once
#include <QString>
#include <cstdint>
#include <memory>

// A firmware image read whole from its file, for the module to take in. The module learns the length as
// a 32-bit value, so a longer file cannot be sent.
struct FirmwareImage {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t length = 0;
};

enum class FirmwareFileStatus {
    Ok,
    OpenFailed,  // missing, not readable, or not a regular file
    TooLarge,    // longer than a 32-bit length can announce
    NoMemory,    // no memory for the whole image
    ReadFailed,  // a read failed, or the file ended before the length it had when opened
};

// Reads the file at the path: exactly as many bytes as it holds when opened, never more.
FirmwareFileStatus ReadFirmwareFile(const QString& path, FirmwareImage& image);
