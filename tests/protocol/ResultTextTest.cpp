/*
 * Checks GetResultText for every code that has a text, for codes in the gaps without one, and for
 * codes above 0xFF.
 */
#include <gtest/gtest.h>

#include "protocol/Commands.h"
#include "protocol/ResultText.h"

namespace {

// For example, 0x110 has low byte 0x10, which is 16, so it reads "Verify NG". Codes 27, 35 and 41
// lie in gaps between texts and fall back, as COMM_FAILED does with its value 2.
TEST(ResultText, EveryCodeAndTheFallback) {
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "Succcess"},
        {16, "Verify NG"},
        {17, "Identify NG"},
        {18, "This Template is Already Empty"},
        {19, "Template of this ID Already Exist"},
        {20, "All Templates are Empty"},
        {21, "Empty Template no Exist"},
        {22, "Broken Template no Exist"},
        {23, "Invalid Template Data"},
        {24, "Duplicated ID : "},
        {25, "Bad Quality Image"},
        {26, "Merge failed"},
        {28, "Memory Error "},
        {29, "Invalid Template No"},
        {34, "Invalid Parameter"},
        {37, "Generation Count is invalid"},
        {38, "Ram Buffer ID is invalid."},
        {39, "Invalid Operation Mode!"},
        {40, "Finger is not detected."},
        {1, "Fail, error code=1"},
        {COMM_FAILED, "Fail, error code=2"},
        {27, "Fail, error code=27"},
        {35, "Fail, error code=35"},
        {41, "Fail, error code=41"},
        {0xFFFF, "Fail, error code=65535"},
        // The low byte picks the text; the fallback names the whole code.
        {0x110, "Verify NG"},
        {0x1FF, "Fail, error code=511"},
        // A failure must never read as success, whatever its low byte.
        {0x100, "Fail, error code=256"},
        {0x4000, "Fail, error code=16384"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetResultText(c.code), c.text) << c.code;
    }
}

}  // namespace
