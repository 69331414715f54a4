#pragma once
#include <cstdint>

// What a station measures of a finger image: its mean grey level, the spread of its grey levels, and the
// share of the sensor the finger covers.
struct ImageMeasures {
    double meanGrey = 0;    // 0 to 255
    double greySpread = 0;  // standard deviation of the grey levels
    double coverage = 0;    // 0 to 1
};

// Square blocks the coverage is judged by, in pixels a side.
constexpr int COVERAGE_BLOCK = 8;
// A block is covered by the finger when its grey levels spread at least this much: ridges and valleys
// alternate under a finger, while the bare sensor is even.
constexpr double COVERAGE_BLOCK_SPREAD = 12.0;

// Measures width x height pixels, top row first; all zero for an empty image. Blocks cut by the image's
// edge count by the pixels they hold.
ImageMeasures MeasureImage(const uint8_t* pixels, int width, int height);
