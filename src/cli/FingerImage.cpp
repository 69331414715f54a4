/*
 * Reads BMP files into grey finger images of a size the module accepts for the current edition,
 * and doubles Quarter images, each result a FingerImage that owns its pixels.
 */
#include "cli/FingerImage.h"

#include <cstring>
#include <new>

#include "imaging/GrayBmp.h"
#include "platform/Edition.h"

std::string LoadFingerImage(const std::string& path, FingerImage& image) {
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0;
    // The buffer size is passed as the limit, so a larger image fails here with the load message
    // rather than the size check.
    if (LoadBmpGray(path.c_str(), pixels, width, height, IMAGE_BUFFER_SIZE) != 0) {
        return "Load Fail!!! (not a BMP file the tool reads, or larger than " +
               std::to_string(IMAGE_BUFFER_SIZE) + " pixels)";
    }
    if (!IsAcceptedImageSize(width, height, IsLegacyEdition())) {
        return "Image size is not correct! (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    }
    // The caller's image is changed only once both checks pass; on failure it keeps what it held.
    image.pixels = std::move(pixels);
    image.width = width;
    image.height = height;
    return {};
}

FingerImage DoubledImage(const uint8_t* pbyPixels, int nWidth, int nHeight) {
    FingerImage doubled;
    const int width = 2 * nWidth;
    // Allocated without throwing; without memory the result has null pixels and zero width and
    // height. For example, 10 × 8 in gives 20 × 16, 320 bytes.
    doubled.pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * 2 * nHeight]);
    if (!doubled.pixels) {
        return doubled;
    }
    doubled.width = width;
    doubled.height = 2 * nHeight;
    DoubleQuarterImage(pbyPixels, nWidth, nHeight, doubled.pixels.get());
    return doubled;
}
