#include "app/workflows/ImageBuffer.h"

#include <cstring>

uint8_t g_imageBuffer[IMAGE_BUFFER_SIZE];
int g_imageWidth = 0;
int g_imageHeight = 0;

void SetCurrentImage(const uint8_t* pixels, int width, int height) {
    std::memcpy(g_imageBuffer, pixels, static_cast<size_t>(width) * height);
    g_imageWidth = width;
    g_imageHeight = height;
}
