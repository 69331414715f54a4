#include "cli/FingerImage.h"

#include <cstring>
#include <new>

#include "imaging/GrayBmp.h"
#include "platform/Edition.h"

bool IsAcceptedImageSize(int nWidth, int nHeight) {
    const bool small = !IsLegacyEdition();
    const bool width = (small && nWidth == 192) || nWidth == 202 || nWidth == 242;
    const bool height = (small && nHeight == 192) || nHeight == 258 || nHeight == 266;
    return width && height;
}

std::string LoadFingerImage(const std::string& path, FingerImage& image) {
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0;
    if (LoadBmpGray(path.c_str(), pixels, width, height, IMAGE_BUFFER_SIZE) != 0) {
        return "Load Fail!!! (not a BMP file the tool reads, or larger than " +
               std::to_string(IMAGE_BUFFER_SIZE) + " pixels)";
    }
    if (!IsAcceptedImageSize(width, height)) {
        return "Image size is not correct! (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    }
    image.pixels = std::move(pixels);
    image.width = width;
    image.height = height;
    return {};
}

FingerImage DoubleQuarterImage(const uint8_t* pbyPixels, int nWidth, int nHeight) {
    FingerImage doubled;
    const int width = 2 * nWidth;
    doubled.pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * 2 * nHeight]);
    if (!doubled.pixels) {
        return doubled;
    }
    doubled.width = width;
    doubled.height = 2 * nHeight;
    for (int y = 0; y < nHeight; ++y) {
        uint8_t* top = doubled.pixels.get() + static_cast<size_t>(2 * y) * width;
        uint8_t* bottom = top + width;
        for (int x = 0; x < nWidth; ++x) {
            const uint8_t pixel = pbyPixels[static_cast<size_t>(y) * nWidth + x];
            top[2 * x] = top[2 * x + 1] = bottom[2 * x] = bottom[2 * x + 1] = pixel;
        }
    }
    return doubled;
}
