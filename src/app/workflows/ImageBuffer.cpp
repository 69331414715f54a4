/*
 * Holds the one current finger image as a fixed buffer plus size globals; every replacement made
 * here goes through a size-checked copy.
 */
#include "app/workflows/ImageBuffer.h"

#include <cstdint>
#include <cstring>

uint8_t g_imageBuffer[IMAGE_BUFFER_SIZE];
int g_imageWidth = 0;
int g_imageHeight = 0;

bool SetCurrentImage(const uint8_t* pixels, int width, int height) {
    // The buffer's size bounds the copy whoever gave the size.
    if (pixels == nullptr || width <= 0 || height <= 0 ||
        static_cast<int64_t>(width) * height > IMAGE_BUFFER_SIZE) {
        return false;
    }
    // The size is stored only after the copy, so a refused image leaves the old pixels and their
    // size paired.
    std::memcpy(g_imageBuffer, pixels, static_cast<size_t>(width) * height);
    g_imageWidth = width;
    g_imageHeight = height;
    return true;
}
