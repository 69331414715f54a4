/*
 * Orders names by walking both together. A digit run on both sides compares by value with leading
 * zeros ignored, and any other pair of bytes compares by ASCII-lowercased unsigned value. A name
 * that is a prefix of the other comes first, and NaturalLess settles the remaining ties by plain
 * byte order.
 */
#include "store/NaturalOrder.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// End of the run of digits that starts at i.
size_t DigitRunEnd(const std::string& s, size_t i) {
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
    }
    return i;
}

// Compares the numbers of two digit runs, leading zeros aside: -1, 0 or 1.
int CompareNumbers(const std::string& a, size_t i, size_t endA, const std::string& b, size_t j, size_t endB) {
    while (i < endA && a[i] == '0') {
        ++i;
    }
    while (j < endB && b[j] == '0') {
        ++j;
    }
    // After the zeros, the longer run is the larger number, and runs of equal length compare as
    // text: "007" against "12" gives lengths 1 and 2, so -1.
    if (endA - i != endB - j) {
        return endA - i < endB - j ? -1 : 1;
    }
    const int order = a.compare(i, endA - i, b, j, endB - j);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int NaturalCompare(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const size_t endA = DigitRunEnd(a, i);
            const size_t endB = DigitRunEnd(b, j);
            if (const int order = CompareNumbers(a, i, endA, b, j, endB); order != 0) {
                return order;
            }
            i = endA;
            j = endB;
            continue;
        }
        const unsigned char ca = static_cast<unsigned char>(LowerAscii(a[i]));
        const unsigned char cb = static_cast<unsigned char>(LowerAscii(b[j]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    return 0;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    const int order = NaturalCompare(a, b);
    // "a01" and "a1" are equal by value, so the bytes decide, and '0' before '1' puts "a01" first.
    return order != 0 ? order < 0 : a < b;
}
