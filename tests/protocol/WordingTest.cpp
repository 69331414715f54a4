// Words kept in parts: spelled in English as the command line shows them, or with every pattern put into
// another language first, as the window shows them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "protocol/Wording.h"

namespace {

// A language of its own for the test: patterns in capitals, their places moved about.
std::string Shouted(const char* context, const char* pattern) {
    static const std::map<std::string, std::string> patterns = {
        {"%1: cannot open %2", "CANNOT OPEN %2 (%1)"},
        {"%1; %2", "%2 / %1"},
        {"error %1", "ERROR %1"},
    };
    EXPECT_STREQ(context, "Test");
    const auto found = patterns.find(pattern);
    return found != patterns.end() ? found->second : pattern;
}

TEST(Wording, SpellsEachPatternWithItsValuesInPlace) {
    const Wording nested = Phrase("Test", "%1; %2")
                               .Arg(Phrase("Test", "%1: cannot open %2").Arg("sdb").Arg("/dev/sg1"))
                               .Arg(Phrase("Test", "error %1").Arg("5"));
    const struct {
        const char* what;
        Wording words;
        const char* english;
        const char* shouted;
    } cases[] = {
        {"parts in order", Phrase("Test", "%1: cannot open %2").Arg("sdb").Arg("/dev/sg1"),
         "sdb: cannot open /dev/sg1", "CANNOT OPEN /dev/sg1 (sdb)"},
        {"words within words", Phrase("Test", "%1; %2").Arg(Phrase("Test", "error %1").Arg("7")).Arg("x"),
         "error 7; x", "x / ERROR 7"},
        {"two levels", nested, "sdb: cannot open /dev/sg1; error 5", "ERROR 5 / CANNOT OPEN /dev/sg1 (sdb)"},
        {"a value is never read for places", Phrase("Test", "%1; %2").Arg("100%1").Arg("%2"), "100%1; %2",
         "%2 / 100%1"},
        {"a place used twice", Phrase("Test", "%1 and %1 again").Arg("it"), "it and it again",
         "it and it again"},
        {"a place without a part stays", Phrase("Test", "error %1"), "error %1", "ERROR %1"},
        {"a lone value", Wording::Value("Permission denied"), "Permission denied", "Permission denied"},
        {"nothing", Wording(), "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.words.Spell(), c.english) << c.what;
        EXPECT_EQ(c.words.Spell(Shouted), c.shouted) << c.what;
    }
    EXPECT_TRUE(Wording().Empty());
    EXPECT_FALSE(Phrase("Test", "error %1").Empty());
    EXPECT_FALSE(Wording::Value("x").Empty());
}

}  // namespace
