#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The sensor's image size and the largest image the module accepts from the host.
constexpr int SIM_IMAGE_WIDTH = 242;
constexpr int SIM_IMAGE_HEIGHT = 266;
constexpr int SIM_IMAGE_MAX_WIDTH = 256;
constexpr int SIM_IMAGE_MAX_HEIGHT = 288;

// An 8-bit grey image, top row first, one byte per pixel.
struct SimImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    bool IsEmpty() const { return pixels.empty(); }
};

// Half the width and half the height, each pixel the mean of a 2 x 2 square.
SimImage QuarterImage(const SimImage& image);
