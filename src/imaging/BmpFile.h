#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// Room for the reader's status text, its terminating zero included.
constexpr size_t BMP_STATUS_SIZE = 256;

// Reads one BMP file: uncompressed, bottom-up, 1, 4, 8 or 24 bits per pixel, with the info header of any
// common tool (OS/2 core header of 12 bytes, Windows headers of 40 bytes and longer). One object per read.
class CBmpFile {
public:
    // The picture as red, green, blue bytes per pixel, top row first; null on failure, and m_szStatus
    // says why. A picture of more than nMaxPixels pixels is refused before anything is allocated. Only a
    // regular file is read: a folder, a pipe or a device cannot be opened for reading, at once.
    std::unique_ptr<uint8_t[]> Load(const char* pszPath, int& nWidth, int& nHeight, size_t nMaxPixels);
    // The same from a stream whose next byte is the file's first. A stream that can seek skips gaps by
    // seeking; an offset past the end of the file is a short read.
    std::unique_ptr<uint8_t[]> Load(FILE* pFile, int& nWidth, int& nHeight, size_t nMaxPixels);

    // "OK" when a read starts and after a successful one, otherwise the reason it failed.
    char m_szStatus[BMP_STATUS_SIZE] = "OK";
    // Bytes consumed from the start of the file so far.
    uint64_t m_nBytesRead = 0;

private:
    struct Header;
    struct Palette;

    bool Fail(const char* pszStatus);
    bool ReadByte(uint8_t& value);
    bool ReadBytes(uint8_t* pbyOut, size_t nCount);
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool SkipTo(uint64_t nOffset);
    bool ReadHeader(Header& header);
    bool CheckHeader(const Header& header, size_t nMaxPixels);
    bool ReadPalette(const Header& header, Palette& palette);
    bool ReadIndexedRows(const Header& header, const Palette& palette, uint8_t* pbyRgb);
    bool ReadTrueColourRows(const Header& header, uint8_t* pbyRgb);
    bool SkipRowPadding(const Header& header);

    FILE* m_pFile = nullptr;
};
