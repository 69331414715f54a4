/*
 * Formats bytes as uppercase two-digit hex, each followed by a space, with CRLF before every
 * nPerLine-th byte; null data or a non-positive count gives an empty string.
 */
#include "app/HexView.h"

std::string FormatHexView(const uint8_t* pbyData, int nCount, int nPerLine) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (pbyData == nullptr || nCount <= 0) {
        return text;
    }
    text.reserve(static_cast<size_t>(nCount) * 5);
    for (int i = 0; i < nCount; ++i) {
        // Zero or a negative nPerLine keeps everything on one line.
        if (nPerLine > 0 && i > 0 && i % nPerLine == 0) {
            text += "\r\n";
        }
        text += kDigits[pbyData[i] >> 4];
        text += kDigits[pbyData[i] & 0x0F];
        text += ' ';
    }
    return text;
}
