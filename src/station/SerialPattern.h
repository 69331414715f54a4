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

// The serial number for a value; a negative value is written with its sign.
std::string FormatSerialNumber(const SerialPattern& pattern, int64_t value);
