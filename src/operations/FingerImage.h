#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "operations/FingerImageSize.h"

class CCommunication;

// Finger images on the PC side: an image held whole, read from a BMP file, and brought over from the module.

constexpr uint8_t IMAGE_TYPE_FULL = 0;
constexpr uint8_t IMAGE_TYPE_QUARTER = 1;

struct FingerImage {
    std::unique_ptr<uint8_t[]> pixels;  // top row first, rows without padding
    int width = 0;
    int height = 0;
};

enum class ImageFileRead { Read, Unreadable, WrongSize };

// Reads a BMP file as grey pixels and checks that the module takes its size. The size is set once the file
// is read as BMP, the pixels only when the module takes it.
ImageFileRead ReadFingerImageFile(const std::string& path, bool legacy, FingerImage& image);

// A Quarter image doubled: each pixel becomes a 2 × 2 square. No pixels when there is no memory for them.
FingerImage DoubledImage(const uint8_t* pixels, int width, int height);

// Brings the module's last capture over as an image of the type asked for, a Quarter image doubled: 0 with
// the image whole, or what the device link returned (ERR_MEMORY when the PC has no memory for it).
int UploadFingerImage(CCommunication& link, uint8_t type, FingerImage& image);
