// The BMP reader against any bytes: it must refuse or read them without a read or write outside its
// buffers, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "imaging/BmpFile.h"
#include "imaging/GrayBmp.h"

namespace {

// What the program's callers hold.
constexpr size_t kMaxPixels = 90000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) {
        return 0;
    }
    CBmpFile reader;
    int width = 0;
    int height = 0;
    const std::unique_ptr<uint8_t[]> pixels = reader.Load(file, width, height, kMaxPixels);
    std::fclose(file);
    if (pixels) {
        // A picture the reader hands out is within the limit and has every one of its pixels.
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (width < 1 || height < 1 || count > kMaxPixels || std::strcmp(reader.m_szStatus, "OK") != 0) {
            __builtin_trap();
        }
        volatile uint8_t grey = 0;
        for (size_t i = 0; i < count; ++i) {
            grey = GrayOf(pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2]);
        }
        (void)grey;
    }
    return 0;
}
