/*
 * Halves an image in each direction by averaging 2 by 2 blocks.
 */
#include "sim/SimImage.h"

SimImage QuarterImage(const SimImage& image) {
    SimImage quarter;
    quarter.width = image.width / 2;
    quarter.height = image.height / 2;
    // A pixel buffer too small for the stated size gives an empty 0 by 0 image.
    if (image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
        quarter.width = quarter.height = 0;
        return quarter;
    }
    quarter.pixels.resize(static_cast<size_t>(quarter.width) * quarter.height);
    for (int y = 0; y < quarter.height; ++y) {
        const uint8_t* top = &image.pixels[static_cast<size_t>(2 * y) * image.width];
        const uint8_t* bottom = top + image.width;
        for (int x = 0; x < quarter.width; ++x) {
            // An odd last row or column is dropped, and adding 2 before dividing by 4 rounds the
            // mean to the nearest value.
            const int sum = top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1];
            quarter.pixels[static_cast<size_t>(y) * quarter.width + x] = static_cast<uint8_t>((sum + 2) / 4);
        }
    }
    return quarter;
}
