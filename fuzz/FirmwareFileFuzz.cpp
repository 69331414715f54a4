// Firmware files through their reader: a file of any length and contents is read whole, exactly as many
// bytes as it holds, into a buffer of exactly that length.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MemoryFile.h"
#include "store/FirmwareFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile memory;
    if (!memory.Hold(data, size)) {
        return 0;
    }
    FirmwareImage image;
    const FirmwareFileStatus status = ReadFirmwareFile(memory.Path(), image);
    if (status != FirmwareFileStatus::Ok || image.length != size || !image.bytes ||
        (size > 0 && std::memcmp(image.bytes.get(), data, size) != 0)) {
        std::fprintf(stderr, "firmware file: %zu bytes read as %u\n", size, image.length);
        std::abort();
    }
    return 0;
}
