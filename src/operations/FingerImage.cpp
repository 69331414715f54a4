/*
 * Moves finger images between BMP files, the module and memory. ReadFingerImageFile loads a BMP as
 * grey pixels, limited to IMAGE_BUFFER_SIZE, and keeps them only when the module takes that size.
 * UploadFingerImage brings the module's last capture into a work buffer. A Quarter image is
 * doubled through DoubledImage, so the caller always gets a full-scale image.
 */
#include "operations/FingerImage.h"

#include <new>

#include "imaging/GrayBmp.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

ImageFileRead ReadFingerImageFile(const std::string& path, bool legacy, FingerImage& image) {
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0;
    // A nonzero result from the loader leaves the image untouched.
    if (LoadBmpGray(path.c_str(), pixels, width, height, IMAGE_BUFFER_SIZE) != 0) {
        return ImageFileRead::Unreadable;
    }
    // The size is set before it is checked, so the caller can say which size was refused.
    image.width = width;
    image.height = height;
    if (!IsAcceptedImageSize(width, height, legacy)) {
        return ImageFileRead::WrongSize;
    }
    image.pixels = std::move(pixels);
    return ImageFileRead::Read;
}

FingerImage DoubledImage(const uint8_t* pixels, int width, int height) {
    FingerImage doubled;
    // Width and height each double, so the buffer needs 4 × w × h bytes: a 121 × 133 Quarter image
    // gives 242 × 266, which is 64372 bytes.
    doubled.pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4]);
    if (!doubled.pixels) {
        return doubled;
    }
    doubled.width = 2 * width;
    doubled.height = 2 * height;
    DoubleQuarterImage(pixels, width, height, doubled.pixels.get());
    return doubled;
}

int UploadFingerImage(CCommunication& link, uint8_t type, FingerImage& image) {
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[IMAGE_BUFFER_SIZE]);
    if (!work) {
        return ERR_MEMORY;
    }
    // The device link refuses an announced size above the capacity before any pixel arrives.
    const bool quarter = type == IMAGE_TYPE_QUARTER;
    // A Quarter image carries a quarter of the pixels, so it may announce at most 90000 / 4 =
    // 22500.
    const int capacity = quarter ? IMAGE_BUFFER_SIZE / 4 : IMAGE_BUFFER_SIZE;
    int width = 0;
    int height = 0;
    const int result = link.UpImage(type, work.get(), capacity, &width, &height);
    if (result != 0) {
        return result;
    }
    if (!quarter) {
        // A Full image keeps the work buffer itself, which is IMAGE_BUFFER_SIZE bytes even when
        // width × height is less.
        image.pixels = std::move(work);
        image.width = width;
        image.height = height;
        return 0;
    }
    FingerImage doubled = DoubledImage(work.get(), width, height);
    if (!doubled.pixels) {
        return ERR_MEMORY;
    }
    // The image is replaced only on success; after any failure it keeps its earlier contents.
    image = std::move(doubled);
    return 0;
}
