#include "imaging/BmpFile.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/RegularFile.h"

namespace {

constexpr char kStatusOk[] = "OK";
constexpr char kCannotOpen[] = "Can't open file for reading :\n";
constexpr char kNotBmp[] = "Not a valid BMP File";
constexpr char kReadError[] = "Read Error!";
constexpr char kPixelReadError[] = "Read Error";
constexpr char kCompressed[] = "This is a compressed file.";
constexpr char kOutOfMemory[] = "Out of memory";
constexpr char kCorruptPalette[] = "Corrupt palette";
constexpr char kAllocFailed[] = "Memory alloc Failed";
constexpr char kUnsupportedDepth[] = "Unsupported bits per pixel";
constexpr char kBadSize[] = "Invalid image size";
constexpr char kTooLarge[] = "Image is too large";

// The OS/2 core header has 16-bit sizes and 3-byte palette entries; every Windows header starts with the
// 40 bytes of the classic info header.
constexpr uint32_t CORE_HEADER_SIZE = 12;
constexpr uint32_t INFO_HEADER_SIZE = 40;
// Bytes of the file header, the signature included.
constexpr uint32_t FILE_HEADER_SIZE = 14;

// Copies text into the status, cut to what the status holds.
void SetText(char* pszStatus, const char* pszText, const char* pszMore = "") {
    size_t length = 0;
    for (const char* part : {pszText, pszMore}) {
        for (; *part != '\0' && length + 1 < BMP_STATUS_SIZE; ++part) {
            pszStatus[length++] = *part;
        }
    }
    pszStatus[length] = '\0';
}

}  // namespace

struct CBmpFile::Header {
    uint32_t fileSize = 0;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint32_t pixelOffset = 0;
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    uint32_t xResolution = 0;
    uint32_t yResolution = 0;
    uint32_t coloursUsed = 0;
    uint32_t coloursImportant = 0;
    // Bytes of one palette entry in the file: blue, green, red, and a reserved byte after Windows headers.
    int paletteEntrySize = 4;
};

// The colours read from the file, red, green, blue per entry.
struct CBmpFile::Palette {
    uint32_t count = 0;
    std::unique_ptr<uint8_t[]> rgb;
};

std::unique_ptr<uint8_t[]> CBmpFile::Load(const char* pszPath, int& nWidth, int& nHeight, size_t nMaxPixels) {
    SetText(m_szStatus, kStatusOk);
    m_nBytesRead = 0;
    nWidth = 0;
    nHeight = 0;
    // A regular file only: a pipe or a device would keep the window waiting in the open or in the reads.
    FileDescriptor descriptor = OpenRegularFileForReading(pszPath);
    FILE* file = descriptor.IsOpen() ? ::fdopen(descriptor.Get(), "rb") : nullptr;
    if (file == nullptr) {
        SetText(m_szStatus, kCannotOpen, pszPath);
        return nullptr;
    }
    // The stream closes the descriptor from here on.
    descriptor.Release();
    std::unique_ptr<uint8_t[]> pixels = Load(file, nWidth, nHeight, nMaxPixels);
    std::fclose(file);
    return pixels;
}

std::unique_ptr<uint8_t[]> CBmpFile::Load(FILE* pFile, int& nWidth, int& nHeight, size_t nMaxPixels) {
    SetText(m_szStatus, kStatusOk);
    m_nBytesRead = 0;
    nWidth = 0;
    nHeight = 0;
    m_pFile = pFile;
    Header header;
    Palette palette;
    if (!ReadHeader(header) || !CheckHeader(header, nMaxPixels) || !ReadPalette(header, palette)) {
        return nullptr;
    }
    if (m_nBytesRead > header.pixelOffset) {
        Fail(kCorruptPalette);
        return nullptr;
    }
    if (!SkipTo(header.pixelOffset)) {
        return nullptr;
    }
    nWidth = header.width;
    nHeight = header.height;
    const size_t size = static_cast<size_t>(header.width) * static_cast<size_t>(header.height) * 3;
    // Pixels that a short 24-bit file leaves out stay black.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size]());
    if (!pixels) {
        Fail(kAllocFailed);
        return nullptr;
    }
    const bool read = header.bitCount == 24 ? ReadTrueColourRows(header, pixels.get())
                                            : ReadIndexedRows(header, palette, pixels.get());
    if (!read) {
        return nullptr;
    }
    return pixels;
}

bool CBmpFile::Fail(const char* pszStatus) {
    SetText(m_szStatus, pszStatus);
    return false;
}

bool CBmpFile::ReadByte(uint8_t& value) {
    const int c = std::fgetc(m_pFile);
    if (c == EOF) {
        return false;
    }
    value = static_cast<uint8_t>(c);
    ++m_nBytesRead;
    return true;
}

bool CBmpFile::ReadBytes(uint8_t* pbyOut, size_t nCount) {
    const size_t got = std::fread(pbyOut, 1, nCount, m_pFile);
    m_nBytesRead += got;
    return got == nCount;
}

bool CBmpFile::ReadU16(uint16_t& value) {
    uint8_t bytes[2];
    if (!ReadBytes(bytes, sizeof(bytes))) {
        return false;
    }
    value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
}

bool CBmpFile::ReadU32(uint32_t& value) {
    uint8_t bytes[4];
    if (!ReadBytes(bytes, sizeof(bytes))) {
        return false;
    }
    value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

bool CBmpFile::SkipTo(uint64_t nOffset) {
    if (m_nBytesRead >= nOffset) {
        return true;
    }
    const uint64_t gap = nOffset - m_nBytesRead;
    // A file seeks over the gap, however large: an offset near 4 GiB costs nothing.
    const off_t here = ::ftello(m_pFile);
    if (here >= 0 && ::fseeko(m_pFile, 0, SEEK_END) == 0) {
        const off_t end = ::ftello(m_pFile);
        const uint64_t left = end > here ? static_cast<uint64_t>(end - here) : 0;
        if (end < 0 || gap > left) {
            // The file ends before the offset: as a read that came short.
            m_nBytesRead += left;
            return Fail(kReadError);
        }
        if (::fseeko(m_pFile, here + static_cast<off_t>(gap), SEEK_SET) != 0) {
            return Fail(kReadError);
        }
        m_nBytesRead = nOffset;
        return true;
    }
    // A stream that cannot seek is read through the gap.
    uint8_t ignored[4096];
    while (m_nBytesRead < nOffset) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(sizeof(ignored), nOffset - m_nBytesRead));
        if (!ReadBytes(ignored, count)) {
            return Fail(kReadError);
        }
    }
    return true;
}

bool CBmpFile::ReadHeader(Header& h) {
    uint8_t signature[2] = {};
    if (!ReadBytes(signature, sizeof(signature)) || signature[0] != 'B' || signature[1] != 'M') {
        return Fail(kNotBmp);
    }
    if (!ReadU32(h.fileSize) || !ReadU16(h.reserved1) || !ReadU16(h.reserved2) || !ReadU32(h.pixelOffset) ||
        !ReadU32(h.headerSize)) {
        return Fail(kReadError);
    }
    if (h.headerSize == CORE_HEADER_SIZE) {
        uint16_t width = 0;
        uint16_t height = 0;
        if (!ReadU16(width) || !ReadU16(height) || !ReadU16(h.planes) || !ReadU16(h.bitCount)) {
            return Fail(kReadError);
        }
        h.width = width;
        h.height = height;
        h.paletteEntrySize = 3;
        return true;
    }
    if (h.headerSize < INFO_HEADER_SIZE) {
        return Fail(kNotBmp);
    }
    uint32_t width = 0;
    uint32_t height = 0;
    if (!ReadU32(width) || !ReadU32(height) || !ReadU16(h.planes) || !ReadU16(h.bitCount) ||
        !ReadU32(h.compression) || !ReadU32(h.imageSize) || !ReadU32(h.xResolution) ||
        !ReadU32(h.yResolution) || !ReadU32(h.coloursUsed) || !ReadU32(h.coloursImportant)) {
        return Fail(kReadError);
    }
    h.width = static_cast<int32_t>(width);
    h.height = static_cast<int32_t>(height);
    // Later header versions add colour masks and colour space fields; the palette follows them.
    return SkipTo(FILE_HEADER_SIZE + uint64_t{h.headerSize});
}

bool CBmpFile::CheckHeader(const Header& h, size_t nMaxPixels) {
    if (h.compression != 0) {
        return Fail(kCompressed);
    }
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24) {
        return Fail(kUnsupportedDepth);
    }
    // Rows stored top-down (a negative height) are not read either.
    if (h.width < 1 || h.height < 1) {
        return Fail(kBadSize);
    }
    const uint64_t pixels = static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height);
    if (pixels > nMaxPixels || pixels > SIZE_MAX / 3) {
        return Fail(kTooLarge);
    }
    return true;
}

bool CBmpFile::ReadPalette(const Header& h, Palette& palette) {
    if (h.bitCount == 24) {
        return true;
    }
    // Entries past the ones an index can reach are left unread, among the bytes before the pixels.
    const uint32_t reachable = 1u << h.bitCount;
    const uint32_t declared = h.coloursUsed != 0 ? h.coloursUsed : reachable;
    palette.count = std::min(declared, reachable);
    palette.rgb.reset(new (std::nothrow) uint8_t[palette.count * 3]);
    if (!palette.rgb) {
        return Fail(kOutOfMemory);
    }
    for (uint32_t i = 0; i < palette.count; ++i) {
        uint8_t entry[4] = {};
        if (!ReadBytes(entry, static_cast<size_t>(h.paletteEntrySize))) {
            return Fail(kReadError);
        }
        palette.rgb[i * 3] = entry[2];
        palette.rgb[i * 3 + 1] = entry[1];
        palette.rgb[i * 3 + 2] = entry[0];
    }
    return true;
}

bool CBmpFile::ReadIndexedRows(const Header& h, const Palette& palette, uint8_t* pbyRgb) {
    const int bits = h.bitCount;
    const unsigned mask = (1u << bits) - 1;
    const size_t rowSize = static_cast<size_t>(h.width) * 3;
    for (int32_t fileRow = 0; fileRow < h.height; ++fileRow) {
        uint8_t* out = pbyRgb + static_cast<size_t>(h.height - 1 - fileRow) * rowSize;
        uint8_t byte = 0;
        int bitsLeft = 0;
        for (int32_t x = 0; x < h.width; ++x, out += 3) {
            if (bitsLeft == 0) {
                if (!ReadByte(byte)) {
                    return Fail(kPixelReadError);
                }
                bitsLeft = 8;
            }
            bitsLeft -= bits;
            const unsigned index = (static_cast<unsigned>(byte) >> bitsLeft) & mask;
            // An index past the palette read shows black.
            if (index < palette.count) {
                std::memcpy(out, &palette.rgb[index * 3], 3);
            }
        }
        if (!SkipRowPadding(h)) {
            return false;
        }
    }
    return true;
}

bool CBmpFile::ReadTrueColourRows(const Header& h, uint8_t* pbyRgb) {
    const size_t rowSize = static_cast<size_t>(h.width) * 3;
    for (int32_t fileRow = 0; fileRow < h.height; ++fileRow) {
        uint8_t* out = pbyRgb + static_cast<size_t>(h.height - 1 - fileRow) * rowSize;
        for (int32_t x = 0; x < h.width; ++x, out += 3) {
            uint8_t bgr[3];
            // A pixel the file cuts short keeps what it had, and reading goes on.
            if (ReadBytes(bgr, sizeof(bgr))) {
                out[0] = bgr[2];
                out[1] = bgr[1];
                out[2] = bgr[0];
            }
        }
        if (!SkipRowPadding(h)) {
            return false;
        }
    }
    return true;
}

bool CBmpFile::SkipRowPadding(const Header& h) {
    uint8_t ignored = 0;
    while ((m_nBytesRead - h.pixelOffset) % 4 != 0) {
        if (!ReadByte(ignored)) {
            return Fail(kReadError);
        }
    }
    return true;
}
