/*
 * Uploads the module's last capture into a heap work buffer and doubles a Quarter image through
 * g_imageScratch. Only then does it copy the result into the shared current image and its size, so
 * a failed upload changes nothing.
 */
#include "app/workflows/ImageUpload.h"

#include <cstring>
#include <memory>
#include <new>

#include "app/workflows/ImageBuffer.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

int UploadFingerImage(CCommunication& link, uint8_t byType) {
    // The nothrow allocation turns a lack of memory into ERR_MEMORY rather than an exception.
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[IMAGE_BUFFER_SIZE]);
    if (!work) {
        return ERR_MEMORY;
    }
    // The device link refuses an announced size above the capacity before any pixel arrives.
    const bool quarter = byType == IMAGE_TYPE_QUARTER;
    // A Quarter image may use a fourth of the buffer, because doubling both sides multiplies its
    // pixels by four: a 100x100 upload becomes 200x200.
    const int capacity = quarter ? IMAGE_BUFFER_SIZE / 4 : IMAGE_BUFFER_SIZE;
    int width = 0;
    int height = 0;
    const int result = link.UpImage(byType, work.get(), capacity, &width, &height);
    if (result != 0) {
        return result;
    }
    if (quarter) {
        DoubleQuarterImage(work.get(), width, height, g_imageScratch);
        width *= 2;
        height *= 2;
        std::memcpy(g_imageBuffer, g_imageScratch, static_cast<size_t>(width) * height);
    } else {
        std::memcpy(g_imageBuffer, work.get(), static_cast<size_t>(width) * height);
    }
    g_imageWidth = width;
    g_imageHeight = height;
    return 0;
}
