#include "imaging/GrayBmp.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "imaging/BmpFile.h"
#include "platform/RegularFile.h"

namespace {

void PutU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
    PutU16(at, value);
    PutU16(at + 2, value >> 16);
}

// A size for a 32-bit field of the header; one too large for it is written as the most it holds.
uint32_t SizeField(uint64_t size) {
    return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

// File header, info header and the palette of 256 greys, with the file's and the pixels' real sizes (rows
// padded to four bytes), so that readers that compare them with the file find them equal.
void MakeHeader(uint8_t* header, int width, int height) {
    std::memset(header, 0, GRAY_BMP_HEADER_SIZE);
    header[0] = 'B';
    header[1] = 'M';
    const uint64_t rowSize = (static_cast<uint64_t>(width) + 3) / 4 * 4;
    const uint64_t pixelBytes = rowSize * static_cast<uint64_t>(height);
    PutU32(header + 2, SizeField(GRAY_BMP_HEADER_SIZE + pixelBytes));
    PutU32(header + 10, GRAY_BMP_HEADER_SIZE);
    PutU32(header + 14, 40);
    PutU32(header + 18, static_cast<uint32_t>(width));
    PutU32(header + 22, static_cast<uint32_t>(height));
    PutU16(header + 26, 1);
    PutU16(header + 28, 8);
    PutU32(header + 34, SizeField(pixelBytes));
    for (int i = 0; i < 256; ++i) {
        uint8_t* entry = header + 54 + 4 * i;
        entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
    }
}

// The kind of file a path names, by its last four characters.
bool HasBmpExtension(const char* path) {
    const size_t length = std::strlen(path);
    if (length < 4) {
        return false;
    }
    const char* extension = path + length - 4;
    return extension[0] == '.' && std::toupper(static_cast<unsigned char>(extension[1])) == 'B' &&
           std::toupper(static_cast<unsigned char>(extension[2])) == 'M' &&
           std::toupper(static_cast<unsigned char>(extension[3])) == 'P';
}

}  // namespace

int SaveGrayBmp(const char* pszPath, int nWidth, int nHeight, const uint8_t* pbyImage) {
    if (nWidth < 0 || nHeight < 0 || (pbyImage == nullptr && nWidth > 0 && nHeight > 0)) {
        return 0;
    }
    // The file is written beside its name and put in its place once complete: a save that fails leaves
    // the file that was there.
    AtomicFileWriter file;
    if (!file.Begin(pszPath)) {
        return 0;
    }
    uint8_t header[GRAY_BMP_HEADER_SIZE];
    MakeHeader(header, nWidth, nHeight);
    bool written = file.Write(header, sizeof(header));
    const size_t width = static_cast<size_t>(nWidth);
    const uint8_t padding[3] = {};
    const size_t paddingSize = (4 - width % 4) % 4;
    for (int row = nHeight - 1; row >= 0 && written; --row) {
        written = file.Write(pbyImage + static_cast<size_t>(row) * width, width) &&
                  file.Write(padding, paddingSize);
    }
    // A full disk shows at the latest when the file is synced.
    return written && file.Commit() ? 1 : 0;
}

uint8_t GrayOf(uint8_t red, uint8_t green, uint8_t blue) {
    const double grey = (green * 0.58704307445112 + red * 0.29893602129378) + blue * 0.1140209042551 + 0.5;
    return static_cast<uint8_t>(grey);
}

int LoadBmpGray(const char* pszPath, std::unique_ptr<uint8_t[]>& pbyImage, int& nWidth, int& nHeight,
                size_t nMaxPixels) {
    pbyImage.reset();
    nWidth = 0;
    nHeight = 0;
    // Only BMP files are read; a JPEG file, or any other, is refused.
    if (!HasBmpExtension(pszPath)) {
        return 1;
    }
    CBmpFile reader;
    int width = 0;
    int height = 0;
    const std::unique_ptr<uint8_t[]> rgb = reader.Load(pszPath, width, height, nMaxPixels);
    if (!rgb || std::strcmp(reader.m_szStatus, "OK") != 0 || width < 1 || height < 1) {
        return 1;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::unique_ptr<uint8_t[]> grey(new (std::nothrow) uint8_t[count]);
    if (!grey) {
        return 1;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* pixel = &rgb[i * 3];
        grey[i] = GrayOf(pixel[0], pixel[1], pixel[2]);
    }
    pbyImage = std::move(grey);
    nWidth = width;
    nHeight = height;
    return 0;
}
