/*
 * Turns a block of bytes into lines of upper-case hex pairs, each followed by a blank.
 */
#include "app/dialog/HexView.h"

#include <QByteArray>
#include <QByteArrayList>
#include <algorithm>

std::string FormatHexView(const uint8_t* pbyData, int nCount, int nPerLine) {
    if (pbyData == nullptr || nCount <= 0) {
        return {};
    }
    // For example, 5 bytes at 2 per line give "01 02 \r\n03 04 \r\n05 ".
    const int perLine = nPerLine > 0 ? nPerLine : nCount;
    QByteArrayList lines;
    for (int i = 0; i < nCount; i += perLine) {
        const auto line = QByteArray::fromRawData(reinterpret_cast<const char*>(pbyData + i),
                                                  std::min(perLine, nCount - i));
        lines << line.toHex(' ').toUpper() + ' ';
    }
    return lines.join("\r\n").toStdString();
}
