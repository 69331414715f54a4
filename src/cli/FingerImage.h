#pragma once
#include <cstdint>
#include <memory>
#include <string>

// Finger images on the PC side: the sizes the module takes, BMP files read for it, and uploads made whole.

// The largest image the tool handles, in pixels (242 × 266 is the largest sensor).
constexpr int IMAGE_BUFFER_SIZE = 90000;

struct FingerImage {
    std::unique_ptr<uint8_t[]> pixels;  // top row first, rows without padding
    int width = 0;
    int height = 0;
};

// Width 192, 202 or 242 and height 192, 258 or 266, each on its own; the earlier edition never knew 192.
bool IsAcceptedImageSize(int nWidth, int nHeight);

// Reads a BMP file as grey pixels and checks its size. Empty on success; otherwise the window's words for
// the failure ("Load Fail!!!", "Image size is not correct!") with the details.
std::string LoadFingerImage(const std::string& path, FingerImage& image);

// Doubles a Quarter image: each pixel becomes a 2 × 2 square. No pixels when there is no memory for them.
FingerImage DoubleQuarterImage(const uint8_t* pbyPixels, int nWidth, int nHeight);
