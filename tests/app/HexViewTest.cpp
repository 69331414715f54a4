// The hex view of a template: plain code, no window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dialog/HexView.h"
#include "protocol/Commands.h"

namespace {

// Byte i is i*7+3 kept to eight bits: 0 gives 03, 1 gives 0A, and 496 gives 3475 mod 256 = 0x93.
std::vector<uint8_t> Counting(int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

TEST(HexView, TemplateIs62FullLinesAndTwoGroups) {
    // At 8 bytes per line the template fills 62 full lines, with 2 bytes left over for a 63rd
    // line.
    const std::vector<uint8_t> bytes = Counting(TEMPLATE_SIZE);
    const std::string text = FormatHexView(bytes.data(), TEMPLATE_SIZE, 8);
    std::vector<std::string> lines;
    // Splits the text on each CR LF. The piece after the last break is the final line, kept even
    // when short.
    for (size_t start = 0;;) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 63u);
    for (size_t i = 0; i < 62; ++i) {
        EXPECT_EQ(lines[i].size(), 24u) << i;
    }
    EXPECT_EQ(lines[0], "03 0A 11 18 1F 26 2D 34 ");
    EXPECT_EQ(lines[62], "93 9A ") << "bytes 496 and 497";
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "every break is CR LF";
    // Each byte takes 3 characters: 62 lines of 24, 62 breaks of 2, and "93 9A " of 6, which makes
    // 1618 in all.
    EXPECT_EQ(text.size(), 62u * 24 + 62 * 2 + 6);
}

TEST(HexView, Cases) {
    const uint8_t bytes[] = {0x00, 0xFF, 0xA5, 0x0F, 0x10};
    const struct {
        int count;
        int perLine;
        const char* text;
    } cases[] = {
        {0, 8, ""},
        {1, 8, "00 "},
        {2, 1, "00 \r\nFF "},
        {5, 2, "00 FF \r\nA5 0F \r\n10 "},
        {4, 2, "00 FF \r\nA5 0F "},
        {3, 0, "00 FF A5 "},
        {-1, 8, ""},
    };
    // A per-line count of 0 puts every byte on one line. A negative count gives an empty string,
    // as a null pointer does below, and no break follows the last byte.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatHexView(bytes, c.count, c.perLine), c.text) << c.count << " " << c.perLine;
    }
    EXPECT_EQ(FormatHexView(nullptr, 4, 8), "");
}

}  // namespace
