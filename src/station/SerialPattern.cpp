/*
 * Splits a serial pattern into the literal text around its single counter and an optional padding
 * width, checks that a counter's values fit the module, and writes values into the pattern.
 * ParseSerialPattern yields the SerialPattern that LargestSerialValue, SerialPatternMisfit and
 * FormatSerialNumber read. SerialPatternMisfit measures a number by formatting it through
 * FormatSerialNumber.
 */
#include "station/SerialPattern.h"

#include <cstdio>
#include <limits>

#include "operations/Device.h"
#include "protocol/Commands.h"

namespace {

// Without the closing brace, so one search finds both {counter} and {counter:0N}.
constexpr char kCounter[] = "{counter";
constexpr int kWidestPadding = 18;

std::optional<SerialPattern> Refuse(std::string* error, const std::string& why) {
    if (error != nullptr) {
        *error = why;
    }
    return std::nullopt;
}

// The width of a padding "0N" (the text between the colon and the closing brace); 0 when it is none.
int PaddingWidth(const std::string& padding) {
    // Only "0" followed by one or two digits counts: "05" gives 5 and "018" gives 18, while "5",
    // "00" and "019" give 0, which the caller refuses. 18 is the most because 18 nines still fit
    // an int64_t and 19 would not.
    if (padding.size() < 2 || padding.size() > 3 || padding[0] != '0') {
        return 0;
    }
    int width = 0;
    for (size_t i = 1; i < padding.size(); ++i) {
        if (padding[i] < '0' || padding[i] > '9') {
            return 0;
        }
        width = width * 10 + (padding[i] - '0');
    }
    return width <= kWidestPadding ? width : 0;
}

}  // namespace

std::optional<SerialPattern> ParseSerialPattern(const std::string& text, std::string* error) {
    const size_t start = text.find(kCounter);
    if (start == std::string::npos) {
        return Refuse(error, "holds no {counter} or {counter:0N}");
    }
    const size_t close = text.find('}', start);
    if (close == std::string::npos) {
        return Refuse(error, "the {counter at " + std::to_string(start + 1) + " is not closed");
    }
    SerialPattern pattern;
    // For "SN-{counter:05}-A", start is 3 and close is 14, so inside is "counter:05", before is
    // "SN-", after is "-A" and width is 5.
    const std::string inside = text.substr(start + 1, close - start - 1);  // "counter" or "counter:0N"
    if (inside != "counter") {
        const std::string prefix = "counter:";
        // width is assigned only when the prefix matches. A 0 from PaddingWidth means the padding
        // is unusable.
        if (inside.rfind(prefix, 0) != 0 ||
            (pattern.width = PaddingWidth(inside.substr(prefix.size()))) == 0) {
            return Refuse(error, "{" + inside + "} is neither {counter} nor {counter:0N} with N 1 to " +
                                     std::to_string(kWidestPadding));
        }
    }
    pattern.before = text.substr(0, start);
    pattern.after = text.substr(close + 1);
    // Only after needs this check: start is the first {counter, so before holds none.
    if (pattern.after.find(kCounter) != std::string::npos) {
        return Refuse(error, "holds more than one {counter}");
    }
    // Any other brace is refused, such as the second one in "{counter}}".
    if ((pattern.before + pattern.after).find_first_of("{}") != std::string::npos) {
        return Refuse(error, "holds a brace outside its {counter}");
    }
    return pattern;
}

int64_t LargestSerialValue(const SerialPattern& pattern) {
    if (pattern.width == 0) {
        return std::numeric_limits<int64_t>::max();
    }
    // Width 3 gives 999.
    int64_t largest = 9;
    for (int digit = 1; digit < pattern.width; ++digit) {
        largest = largest * 10 + 9;
    }
    return largest;
}

std::string SerialPatternMisfit(const SerialPattern& pattern, int64_t first) {
    const int64_t largest = LargestSerialValue(pattern);
    if (first > largest) {
        return "the first value " + std::to_string(first) + " has more than the pattern's " +
               std::to_string(pattern.width) + " digits";
    }
    // With a width, the longest number is all nines. Without one, only the first value is
    // measured.
    const std::string longest = FormatSerialNumber(pattern, pattern.width > 0 ? largest : first);
    if (SerialNumberTooLong(longest)) {
        return "its serial numbers run to " + std::to_string(longest.size()) + " bytes (\"" + longest +
               "\"), and the module keeps " + std::to_string(MODULE_SN_SIZE);
    }
    return "";
}

std::string FormatSerialNumber(const SerialPattern& pattern, int64_t value) {
    char digits[32];
    // Width 0 writes no padding. A negative value keeps its sign inside the width, so -42 at width
    // 5 gives "-0042". 32 bytes hold any int64_t.
    std::snprintf(digits, sizeof(digits), "%0*lld", pattern.width, static_cast<long long>(value));
    return pattern.before + digits + pattern.after;
}
