/*
 * Decides which image sizes the module takes and scales a Quarter image up by repeating each
 * pixel.
 */
#include "operations/FingerImageSize.h"

#include <cstddef>

bool IsAcceptedImageSize(int nWidth, int nHeight, bool bLegacy) {
    const bool small = !bLegacy;
    // Width and height are checked each on its own, so 192 × 266 passes, except when legacy; a
    // legacy 192 × 192 fails both.
    const bool width = (small && nWidth == 192) || nWidth == 202 || nWidth == 242;
    const bool height = (small && nHeight == 192) || nHeight == 258 || nHeight == 266;
    return width && height;
}

void DoubleQuarterImage(const uint8_t* from, int w, int h, uint8_t* to) {
    const int doubledWidth = 2 * w;
    for (int y = 0; y < h; ++y) {
        // Source row y fills destination rows 2y and 2y + 1.
        uint8_t* top = to + static_cast<size_t>(2 * y) * doubledWidth;
        uint8_t* bottom = top + doubledWidth;
        for (int x = 0; x < w; ++x) {
            const uint8_t pixel = from[static_cast<size_t>(y) * w + x];
            top[2 * x] = top[2 * x + 1] = bottom[2 * x] = bottom[2 * x + 1] = pixel;
        }
    }
}
