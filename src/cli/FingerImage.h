#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "operations/FingerImageSize.h"

// Finger images on the PC side: the sizes the module takes, BMP files read for it, and uploads made whole.

struct FingerImage {
    std::unique_ptr<uint8_t[]> pixels;  // top row first, rows without padding
    int width = 0;
    int height = 0;
};

// Reads a BMP file as grey pixels and checks its size. Empty on success; otherwise the window's words for
// the failure ("Load Fail!!!", "Image size is not correct!") with the details.
std::string LoadFingerImage(const std::string& path, FingerImage& image);

// A Quarter image doubled: each pixel becomes a 2 × 2 square. No pixels when there is no memory for them.
FingerImage DoubledImage(const uint8_t* pbyPixels, int nWidth, int nHeight);
