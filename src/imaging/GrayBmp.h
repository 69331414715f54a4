#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Finger images as BMP files: 8-bit grey pixels, one byte per pixel, top row first, rows without padding.

// Bytes before the pixel rows of a file that SaveGrayBmp writes: file header, info header, 256 greys.
constexpr size_t GRAY_BMP_HEADER_SIZE = 1078;

// Writes the image as an 8-bit grey BMP, bottom row first. 1 when the whole file was written, 0 when it
// could not be created or written; the file that was there then stays as it was. Only a regular file is
// replaced: a folder, a pipe or a device is refused before anything is written. A width or height of 0
// writes the header alone.
int SaveGrayBmp(const char* pszPath, int nWidth, int nHeight, const uint8_t* pbyImage);

// Reads a BMP file (a path ending in ".bmp", in any case) as grey pixels. 0 on success, with the pixels
// owned by the caller; 1 on any failure, with no pixels. Pictures of more than nMaxPixels pixels are
// refused.
int LoadBmpGray(const char* pszPath, std::unique_ptr<uint8_t[]>& pbyImage, int& nWidth, int& nHeight,
                size_t nMaxPixels);

// The grey of a red, green, blue pixel, as LoadBmpGray computes it.
uint8_t GrayOf(uint8_t red, uint8_t green, uint8_t blue);
