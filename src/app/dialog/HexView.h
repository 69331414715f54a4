#pragma once
#include <cstdint>
#include <string>

// The hex view of a block of bytes: each byte as two upper-case hex digits and a blank, with a line break
// ("\r\n") before every byte whose position is a nonzero multiple of nPerLine. The text never ends with a
// line break. A nPerLine of 0 or less puts every byte on one line.
std::string FormatHexView(const uint8_t* pbyData, int nCount, int nPerLine);
