/*
 * Turns a user's text into Unix milliseconds. ParseMoment tries the word "now", then a span
 * counted back from the now it is given, then a local date and time read by sscanf and turned into
 * seconds by mktime.
 */
#include "station/Period.h"

#include <cstdio>
#include <ctime>

namespace {

// Takes two to eight characters: digits followed by one unit letter. "30m" gives nowMs - 30 ×
// 60000 = nowMs - 1,800,000. A lone letter, a sign or any other unit gives nothing.
std::optional<int64_t> ParseSpan(const std::string& text, int64_t nowMs) {
    if (text.size() < 2 || text.size() > 8) {
        return std::nullopt;
    }
    int64_t count = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        count = count * 10 + (text[i] - '0');
    }
    const char unit = text.back();
    const int64_t unitMs = unit == 'm' ? 60000 : unit == 'h' ? 3600000 : unit == 'd' ? 86400000 : 0;
    if (unitMs == 0) {
        return std::nullopt;
    }
    return nowMs - count * unitMs;
}

std::optional<int64_t> ParseLocal(const std::string& text) {
    std::tm fields{};
    char separator = 'T';
    int consumed = 0;
    // Each %n records how far the text was read, so consumed ends after the last part that
    // matched. Fields read by %n are not counted in matched, so a date gives 3, adding hours and
    // minutes gives 6 (the separator counts), and adding seconds gives 7.
    const int matched = std::sscanf(text.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n:%2d%n", &fields.tm_year,
                                    &fields.tm_mon, &fields.tm_mday, &consumed, &separator, &fields.tm_hour,
                                    &fields.tm_min, &consumed, &fields.tm_sec, &consumed);
    const bool shapeOk =
        (matched == 3 || matched == 6 || matched == 7) && (separator == 'T' || separator == ' ');
    if (!shapeOk || static_cast<size_t>(consumed) != text.size() || fields.tm_mon < 1 || fields.tm_mon > 12 ||
        fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour > 23 || fields.tm_min > 59 ||
        fields.tm_sec > 60) {
        return std::nullopt;
    }
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // -1 leaves it to mktime to decide from the local zone's rules whether summer time applies.
    fields.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<int64_t>(seconds) * 1000;
}

}  // namespace

std::optional<int64_t> ParseMoment(const std::string& text, int64_t nowMs) {
    if (text == "now") {
        return nowMs;
    }
    if (std::optional<int64_t> span = ParseSpan(text, nowMs)) {
        return span;
    }
    return ParseLocal(text);
}
