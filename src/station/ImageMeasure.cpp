/*
 * Reduces a grey image to its mean, its spread, and the share of its pixels lying in square blocks
 * busy enough to be under a finger. The whole image and each block are summed into the same
 * running moments.
 */
#include "station/ImageMeasure.h"

#include <algorithm>
#include <cmath>

namespace {

struct Moments {
    double sum = 0;
    double squares = 0;
    int64_t count = 0;

    void Add(uint8_t value) {
        sum += value;
        squares += static_cast<double>(value) * value;
        ++count;
    }
    double Mean() const { return count == 0 ? 0 : sum / static_cast<double>(count); }
    double Spread() const {
        if (count == 0) {
            return 0;
        }
        const double mean = Mean();
        // Population spread, from the mean of squares less the squared mean. It is floored at 0
        // where rounding would make it negative. Half the pixels at 0 and half at 255 give a
        // spread of 127.5.
        return std::sqrt(std::max(0.0, squares / static_cast<double>(count) - mean * mean));
    }
};

Moments BlockMoments(const uint8_t* pixels, int width, int height, int left, int top) {
    Moments block;
    // Edge blocks stop at the image's border: a width of 20 gives blocks from 0, 8 and 16, the
    // last one 4 pixels wide.
    for (int y = top; y < std::min(height, top + COVERAGE_BLOCK); ++y) {
        for (int x = left; x < std::min(width, left + COVERAGE_BLOCK); ++x) {
            block.Add(pixels[static_cast<int64_t>(y) * width + x]);
        }
    }
    return block;
}

}  // namespace

ImageMeasures MeasureImage(const uint8_t* pixels, int width, int height) {
    ImageMeasures measures;
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return measures;
    }
    Moments whole;
    for (int64_t i = 0; i < static_cast<int64_t>(width) * height; ++i) {
        whole.Add(pixels[i]);
    }
    int64_t coveredPixels = 0;
    for (int top = 0; top < height; top += COVERAGE_BLOCK) {
        for (int left = 0; left < width; left += COVERAGE_BLOCK) {
            const Moments block = BlockMoments(pixels, width, height, left, top);
            if (block.Spread() >= COVERAGE_BLOCK_SPREAD) {
                coveredPixels += block.count;
            }
        }
    }
    measures.meanGrey = whole.Mean();
    measures.greySpread = whole.Spread();
    // whole.count is width times height, never zero here since both were checked positive.
    measures.coverage = static_cast<double>(coveredPixels) / static_cast<double>(whole.count);
    return measures;
}
