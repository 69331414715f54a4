/*
 * Checks the conversions between UTF-8 and the locale's encoding: under C, ASCII passes, a foreign
 * character becomes one question mark and a bad byte becomes U+FFFD; under C.UTF-8, if present,
 * text is kept.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/CodePage.h"

namespace {

// Switches the process locale for one test.
class LocaleScope {
public:
    // The previous name is copied into a string first, because the pointer setlocale returns may
    // be overwritten by the next call.
    explicit LocaleScope(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr)) {
        m_active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

TEST(CodePage, PlainLocaleKeepsAsciiAndMarksTheRest) {
    LocaleScope locale("C");
    EXPECT_EQ(Utf8ToAnsi("SN-0042"), "SN-0042");
    EXPECT_EQ(Utf8ToAnsi("A\xE4\xB8\xAD"
                         "B"),
              "A?B");  // one Chinese character, one replacement
    EXPECT_EQ(AnsiToUtf8("ok"), "ok");
    EXPECT_EQ(AnsiToUtf8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(CodePage, Utf8LocaleKeepsTextAndMendsBrokenBytes) {
    LocaleScope locale("C.UTF-8");
    if (!locale.Active()) {
        GTEST_SKIP() << "no UTF-8 locale on this machine";
    }
    EXPECT_EQ(SystemCodeset(), "UTF-8");
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD\xE6\x96\x87"), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(AnsiToUtf8("x\xC3"), "x\xEF\xBF\xBD");
}

}  // namespace
