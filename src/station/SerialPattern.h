#pragma once
#include <cstdint>
#include <optional>
#include <string>

// A serial-number step's pattern: literal text around one "{counter}" or "{counter:0N}", where the counter's
// value goes, zero-padded to N digits (1 to 18) in the second form.
struct SerialPattern {
    std::string before;  // the text before the counter
    std::string after;   // the text after it
    int width = 0;       // the digits the value is padded to; 0 for none
};

// The pattern's parts; nothing, with what is wrong in error, for a pattern without a counter, with more
// than one, with a width outside 1 to 18, or with a brace outside the counter.
std::optional<SerialPattern> ParseSerialPattern(const std::string& text, std::string* error);

// The largest value the pattern writes in its width: 10^N - 1 for {counter:0N}; with no width, any.
int64_t LargestSerialValue(const SerialPattern& pattern);

// Why serial numbers from the pattern would not fit the module, for a counter that starts at `first`: a first
// value wider than the pattern's width, or serial numbers longer than the module keeps (the longest the
// width allows; without a width, the first). Empty when they fit.
std::string SerialPatternMisfit(const SerialPattern& pattern, int64_t first);

// The serial number for a value; a negative value is written with its sign.
std::string FormatSerialNumber(const SerialPattern& pattern, int64_t value);
