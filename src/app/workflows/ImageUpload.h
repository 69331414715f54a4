#pragma once
#include <cstdint>

class CCommunication;

// Image types of Up Image, by the index of the Image Type list.
constexpr uint8_t IMAGE_TYPE_FULL = 0;
constexpr uint8_t IMAGE_TYPE_QUARTER = 1;

// Receives the image the module captured last and makes it the current image (g_imageBuffer,
// g_imageWidth, g_imageHeight); a Quarter image is doubled in both directions. The pixels arrive in a
// work buffer first, so a failed upload, or one the buffer cannot hold (more than IMAGE_BUFFER_SIZE pixels,
// doubled ones included), leaves the current image as it was. 0, the failure's result code, or
// IMAGE_SIZE_REFUSED for an image the buffer cannot hold.
int UploadFingerImage(CCommunication& link, uint8_t byType);
