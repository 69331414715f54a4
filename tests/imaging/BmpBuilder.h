#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// BMP files as a test wants them, built byte by byte independently of the code under test.
struct BmpLayout {
    int32_t width = 4;
    int32_t height = 3;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    uint32_t headerSize = 40;
    // Palette entries written (blue, green, red, 0); by default grey i for entry i, as many as the depth has.
    int paletteEntries = -1;
    // Pixel offset: 0 puts the rows right after the palette.
    uint32_t pixelOffset = 0;
    // The value of pixel (x, y), y counted from the top: a palette index, or 0xRRGGBB at 24 bits.
    std::function<uint32_t(int x, int y)> pixel = [](int x, int y) { return static_cast<uint32_t>(x + y); };
};

inline void Put(Bytes& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline Bytes MakeBmp(const BmpLayout& l) {
    // Depths the reader refuses get no palette and rows of zero bytes.
    const bool indexed = l.bits == 1 || l.bits == 4 || l.bits == 8;
    const int entries = !indexed ? 0 : (l.paletteEntries >= 0 ? l.paletteEntries : 1 << l.bits);
    Bytes bytes(14 + l.headerSize + 4 * static_cast<size_t>(entries));
    bytes[0] = 'B';
    bytes[1] = 'M';
    const uint32_t offset = l.pixelOffset != 0 ? l.pixelOffset : static_cast<uint32_t>(bytes.size());
    Put(bytes, 10, offset, 4);
    Put(bytes, 14, l.headerSize, 4);
    Put(bytes, 18, static_cast<uint32_t>(l.width), 4);
    Put(bytes, 22, static_cast<uint32_t>(l.height), 4);
    Put(bytes, 26, 1, 2);
    Put(bytes, 28, l.bits, 2);
    Put(bytes, 30, l.compression, 4);
    Put(bytes, 46, l.coloursUsed, 4);
    for (int i = 0; i < entries; ++i) {
        const uint8_t grey = static_cast<uint8_t>(i * 255 / std::max(1, (1 << l.bits) - 1));
        Put(bytes, 14 + l.headerSize + 4 * static_cast<size_t>(i), grey * 0x010101u, 3);
    }
    bytes.resize(std::max<size_t>(bytes.size(), offset));
    // Rows bottom-up, each padded to 4 bytes.
    const size_t rowStart = bytes.size();
    for (int y = l.height - 1; y >= 0; --y) {
        uint32_t bitBuffer = 0;
        int bitCount = 0;
        if (!indexed && l.bits != 24) {
            bytes.insert(bytes.end(), (static_cast<size_t>(std::max(l.width, 0)) * l.bits + 7) / 8, 0);
        }
        for (int x = 0; x < l.width && (indexed || l.bits == 24); ++x) {
            const uint32_t value = l.pixel(x, y);
            if (l.bits == 24) {
                bytes.push_back(static_cast<uint8_t>(value));
                bytes.push_back(static_cast<uint8_t>(value >> 8));
                bytes.push_back(static_cast<uint8_t>(value >> 16));
                continue;
            }
            bitBuffer = bitBuffer << l.bits | (value & ((1u << l.bits) - 1));
            bitCount += l.bits;
            if (bitCount == 8) {
                bytes.push_back(static_cast<uint8_t>(bitBuffer));
                bitBuffer = 0;
                bitCount = 0;
            }
        }
        if (bitCount > 0) {
            bytes.push_back(static_cast<uint8_t>(bitBuffer << (8 - bitCount)));
        }
        while ((bytes.size() - rowStart) % 4 != 0) {
            bytes.push_back(0);
        }
    }
    return bytes;
}

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "whorlix-bmp-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = (m_path / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Path(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The ImageMagick-made files kept beside the tests.
inline std::string DataPath(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "data" / name).string();
}
