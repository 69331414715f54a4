#pragma once
#include <cstdint>

// Finger images on the PC side: the largest the tool handles, the sizes the module takes, and the doubling
// of a Quarter image.

// The largest image the tool handles, in pixels (242 × 266 is the largest sensor).
constexpr int IMAGE_BUFFER_SIZE = 90000;

// Width 192, 202 or 242 and height 192, 258 or 266, each on its own; the earlier edition never knew 192.
bool IsAcceptedImageSize(int nWidth, int nHeight, bool bLegacy);

// Each pixel of the w × h image in `from` fills a 2 × 2 square of `to`, which holds 4 × w × h pixels.
void DoubleQuarterImage(const uint8_t* from, int w, int h, uint8_t* to);
