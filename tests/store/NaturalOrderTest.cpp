// The natural order of file names, as the folder of templates is stored in.
#include "store/NaturalOrder.h"

#include <gtest/gtest.h>

namespace {

TEST(NaturalOrder, Cases) {
    // Each row says whether a sorts strictly before b: digit runs compare by value, even past 64
    // bits, and equal values put more leading zeros first; letters compare without case, with
    // uppercase first only on a tie; a name never precedes itself.
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"2.fpt", "10.fpt", true},   {"10.fpt", "2.fpt", false},
        {"a2.fpt", "a10.fpt", true}, {"A.fpt", "b.fpt", true},
        {"b.fpt", "A.fpt", false},   {"x9y2.fpt", "x9y10.fpt", true},
        {"007.fpt", "8.fpt", true},  {"1.fpt", "1.fpt", false},
        {"01.fpt", "1.fpt", true},   {"1.fpt", "01.fpt", false},
        {"a.fpt", "ab.fpt", true},   {"99999999999999999999.fpt", "100000000000000000000.fpt", true},
        {"A.fpt", "a.fpt", true},    {"a.fpt", "A.fpt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

}  // namespace
