#pragma once
#include <cstdint>
#include <memory>
#include <string>

// A firmware image read whole from its file, for the module to take in. The module learns the length as
// a 32-bit value, so a longer file cannot be sent.
struct FirmwareImage {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t length = 0;
};

enum class FirmwareFileStatus {
    Ok,
    OpenFailed,  // missing, not readable, or not a regular file (a folder, a pipe, a device)
    TooLarge,    // longer than a 32-bit length can announce
    NoMemory,    // no memory for the whole image
    ReadFailed,  // a read failed, or the file ended before the length it had when opened
};

// Reads the file at the path (the file system's own bytes): exactly as many bytes as it holds when
// opened, never more. The image is left as it was unless the status is Ok.
FirmwareFileStatus ReadFirmwareFile(const std::string& path, FirmwareImage& image);

// What the user is told of a file that cannot be sent; null for Ok.
const char* FirmwareFileMessage(FirmwareFileStatus status);
