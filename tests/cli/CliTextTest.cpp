// The texts the tool writes: JSON objects and strings, terminal-safe text, help layout, open-failure hints,
// the progress line.
#include <gtest/gtest.h>

#include <cerrno>

#include "CliJson.h"
#include "cli/JsonObject.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "cli/TerminalText.h"
#include "protocol/OpenFailureText.h"
#include "protocol/PortAccess.h"

namespace {

TEST(CliText, JsonStringsEscapeWhatTheyMustAndReplaceWhatIsNotUtf8) {
    struct Case {
        std::string bytes;
        std::string json;
    };
    const std::string r = "\xef\xbf\xbd";  // U+FFFD as UTF-8
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\r\n\t", "\"\\r\\n\\t\""},
        {"\b\f", "\"\\b\\f\""},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", "\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\""},
        {"a\xff"
         "b",
         "\"a" + r + "b\""},
        {"\xc3", "\"" + r + "\""},  // cut short
        {"\xe4\xb8"
         "x",
         "\"" + r + "x\""},                                 // cut short by the next character
        {"\xc0\xaf", "\"" + r + r + "\""},                  // overlong
        {"\xed\xa0\x80", "\"" + r + r + r + "\""},          // a surrogate
        {"\xf4\x90\x80\x80", "\"" + r + r + r + r + "\""},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        const std::string text = JsonObject().AddString("s", c.bytes).Text();
        EXPECT_EQ(text, "{\"s\":" + c.json + "}");
        // The parse runs without exceptions; a discarded result would mean the text is not valid
        // JSON.
        const Json parsed = Json::parse(text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << c.json;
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
    // An empty object array is written as [], and each nested object is written in full, in place.
    object.AddObject("inner", inner).AddObjectArray("list", {inner, inner}).AddObjectArray("none", {});
    EXPECT_EQ(
        object.Text(),
        "{\"s\":\"x\",\"n\":-5,\"b\":false,\"ids\":[1,2],\"names\":[\"p\",\"q\\\"\"],\"inner\":{\"a\":1},"
        "\"list\":[{\"a\":1},{\"a\":1}],\"none\":[]}");
    const Json parsed = Json::parse(object.Text(), nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    std::vector<std::string> keys;
    for (auto member = parsed.begin(); member != parsed.end(); ++member) {
        keys.push_back(member.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"s", "n", "b", "ids", "names", "inner", "list", "none"}));
    EXPECT_EQ(JsonObject().Text(), "{}");
}

TEST(CliText, AJsonObjectHoldsEachKeyOnce) {
    JsonObject object;
    object.AddInt("x", 1).AddInt("y", 2);
    JsonObject more;
    more.AddInt("y", 3).AddString("z", "4");
    // A key added again keeps its first position and takes the new value: x stays first but
    // becomes true, y takes 3 from the appended object, and z is added at the end.
    object.Append(more).AddBool("x", true);
    EXPECT_EQ(object.Text(), "{\"x\":true,\"y\":3,\"z\":\"4\"}");
}

TEST(CliText, ReportJsonGivesTheWindowTextWithLineFeeds) {
    struct Case {
        std::string windowText;
        std::string json;  // as written inside the quotes
    };
    // Only a carriage return followed by a line feed turns into \n. In "\r\r\n\n", the first \r
    // stays, the \r\n pair becomes \n, and the last \n stays.
    const Case cases[] = {
        {"Result : Success", "Result : Success"},
        {"Result : Success\r\nEnroll Count = 3", "Result : Success\\nEnroll Count = 3"},
        {"Result : Success\r\nEnroll Count = 2\r\nID = \r\n4\r\n7\r\n",
         "Result : Success\\nEnroll Count = 2\\nID = \\n4\\n7\\n"},
        {"line\nfeed", "line\\nfeed"},
        {"lone\rcr\r", "lone\\rcr\\r"},  // a carriage return not before a line feed stays
        {"\r\r\n\n", "\\r\\n\\n"},
    };
    for (const Case& c : cases) {
        CliReport report("count");
        SetResult(report, 0, c.windowText);
        EXPECT_EQ(ReportJson(report),
                  "{\"command\":\"count\",\"ok\":true,\"exit\":0,\"result\":0,\"text\":\"" + c.json + "\"}");
        // Plain output keeps turning the window's line breaks into line feeds on its own.
        EXPECT_EQ(report.lines, std::vector<std::string>{c.windowText});
    }
}

TEST(CliText, ReportJsonStaysValidWithBytesThatAreNotUtf8) {
    CliReport report("template put");
    SetError(report, 4, "t\xff.fpt: Error opening template file!");
    report.fields.AddString("file", "t\xff.fpt").AddStringArray("skipped", {"\xfe\xc3"});
    const std::string text = ReportJson(report);
    Json parsed = Json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << text;
    // Each byte that is not UTF-8 becomes U+FFFD, in the error text, in the field and inside the
    // array; fe and a trailing c3 give two replacements.
    EXPECT_EQ(parsed["error"], "t\xef\xbf\xbd.fpt: Error opening template file!");
    EXPECT_EQ(parsed["file"], "t\xef\xbf\xbd.fpt");
    EXPECT_EQ(parsed["skipped"], Json::array({"\xef\xbf\xbd\xef\xbf\xbd"}));
}

TEST(CliText, TerminalTextKeepsLinesAndDropsWhatSteersTheTerminal) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Control characters become '?': ESC, BEL, a lone CR, DEL, and the two-byte C1 control U+009B
    // as a single '?'. Tab and LF stay, CR LF becomes LF, a no-break space and valid multibyte
    // text stay, and a stray ff becomes '?'.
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
    // The boolean changes the EACCES hint from the dialout text to the SCSI generic node text;
    // EBUSY and EWOULDBLOCK share one hint, and EIO gets none.
    EXPECT_NE(OpenFailureHint(EACCES, false).find("dialout"), std::string::npos);
    EXPECT_NE(OpenFailureHint(EPERM, false).find("dialout"), std::string::npos);
    EXPECT_NE(OpenFailureHint(EACCES, true).find("SCSI generic node"), std::string::npos);
    EXPECT_NE(OpenFailureHint(EBUSY, false).find("Another program holds it"), std::string::npos);
    EXPECT_NE(OpenFailureHint(EWOULDBLOCK, true).find("Another program holds it"), std::string::npos);
    EXPECT_EQ(OpenFailureHint(EIO, false), "");
    // The hint of a refused serial port follows the device's rights as they stand.
    EXPECT_EQ(OpenFailureOneLine("Failed to open COM3 port!", SerialOpenFailureReason("/dev/ttyS2", EACCES)),
              "Failed to open COM3 port! (/dev/ttyS2: Permission denied) " +
                  PortAccessHint(ReadPortAccess("/dev/ttyS2")));
    EXPECT_EQ(SerialErrorText(1460), "timed out");
}

TEST(CliText, TheProgressLineShowsTheShareDone) {
    // The bar is 30 cells wide and the percentage is right-aligned in three characters, so 50
    // gives 15 '#'. Values outside 0 to 100 are clamped, as 250 and -3 show.
    EXPECT_EQ(ProgressBar::Line("Uploading image", 0),
              "[                              ]   0% Uploading image");
    EXPECT_EQ(ProgressBar::Line("x", 50), "[###############               ]  50% x");
    EXPECT_EQ(ProgressBar::Line("x", 100), "[##############################] 100% x");
    EXPECT_EQ(ProgressBar::Line("x", 250), ProgressBar::Line("x", 100));
    EXPECT_EQ(ProgressBar::Line("x", -3), ProgressBar::Line("x", 0));
}

}  // namespace
