// The texts the tool writes: JSON strings, terminal-safe text, help layout, open-failure hints, the
// progress line.
#include <gtest/gtest.h>

#include <cerrno>

#include "JsonReader.h"
#include "cli/Json.h"
#include "cli/ProgressBar.h"
#include "cli/TerminalText.h"
#include "protocol/OpenFailureText.h"

namespace {

TEST(CliText, JsonStringsEscapeWhatTheyMustAndReplaceWhatIsNotUtf8) {
    struct Case {
        std::string bytes;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\r\n\t", "\"\\r\\n\\t\""},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
        {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", "\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\""},
        {"a\xff"
         "b",
         "\"a\\ufffdb\""},
        {"\xc3", "\"\\ufffd\""},                                   // cut short
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                        // overlong
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // a surrogate
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonString(c.bytes), c.json);
        const auto parsed = JsonReader::Parse(JsonString(c.bytes));
        ASSERT_TRUE(parsed.has_value()) << c.json;
    }
}

TEST(CliText, JsonObjectsKeepTheirKeysInOrder) {
    JsonObject inner;
    inner.AddInt("a", 1);
    JsonObject object;
    object.AddString("s", "x")
        .AddInt("n", -5)
        .AddBool("b", false)
        .AddIntArray("ids", {1, 2})
        .AddStringArray("names", {"p", "q\""});
    object.AddRaw("inner", inner.Text()).AddRaw("list", JsonArray({inner, inner}));
    EXPECT_EQ(
        object.Text(),
        "{\"s\":\"x\",\"n\":-5,\"b\":false,\"ids\":[1,2],\"names\":[\"p\",\"q\\\"\"],\"inner\":{\"a\":1},"
        "\"list\":[{\"a\":1},{\"a\":1}]}");
    const auto parsed = JsonReader::Parse(object.Text());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->keys, (std::vector<std::string>{"s", "n", "b", "ids", "names", "inner", "list"}));
}

TEST(CliText, TerminalTextKeepsLinesAndDropsWhatSteersTheTerminal) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Result : Success\r\nEnroll Count = 3", "Result : Success\nEnroll Count = 3"},
        {"tab\tok\n", "tab\tok\n"},
        {"\x1b[31mred", "?[31mred"},
        {"bell\a", "bell?"},
        {"lone\rcr", "lone?cr"},
        {"\x7f", "?"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 ?2J"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
        {"bad\xff", "bad?"},
        {"\xe4\xb8\xad", "\xe4\xb8\xad"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalText(c.in), c.out);
    }
}

TEST(CliText, OpenFailuresGiveTheReasonAndAHint) {
    EXPECT_NE(OpenFailureHint(EACCES, false).find("dialout"), std::string::npos);
    EXPECT_NE(OpenFailureHint(EPERM, false).find("dialout"), std::string::npos);
    EXPECT_NE(OpenFailureHint(EACCES, true).find("SCSI generic node"), std::string::npos);
    EXPECT_NE(OpenFailureHint(EBUSY, false).find("Another program holds it"), std::string::npos);
    EXPECT_NE(OpenFailureHint(EWOULDBLOCK, true).find("Another program holds it"), std::string::npos);
    EXPECT_EQ(OpenFailureHint(EIO, false), "");
    EXPECT_EQ(
        OpenFailureOneLine("Failed to open COM3 port!", SerialOpenFailureReason("/dev/ttyS2", EACCES)),
        "Failed to open COM3 port! (/dev/ttyS2: Permission denied) Your user needs access to the port: add "
        "it to the dialout group (sudo usermod -aG dialout $USER) and log in again.");
    EXPECT_EQ(SerialErrorText(1460), "timed out");
}

TEST(CliText, TheProgressLineShowsTheShareDone) {
    EXPECT_EQ(ProgressBar::Line("Uploading image", 0),
              "[                              ]   0% Uploading image");
    EXPECT_EQ(ProgressBar::Line("x", 50), "[###############               ]  50% x");
    EXPECT_EQ(ProgressBar::Line("x", 100), "[##############################] 100% x");
    EXPECT_EQ(ProgressBar::Line("x", 250), ProgressBar::Line("x", 100));
    EXPECT_EQ(ProgressBar::Line("x", -3), ProgressBar::Line("x", 0));
}

}  // namespace
