#include "station/PatternMatch.h"

#include <regex>

#include "station/RegexLocale.h"

// std::regex reports a bad pattern, and a match too complex for it, by throwing: that is caught here, in one
// place, and turned into a value.

std::optional<bool> PatternFound(const std::string& text, const std::string& pattern) {
    PrimeRegexLocale();
    try {
        return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript));
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
}

std::optional<std::optional<std::string>> PatternGroup(const std::string& text, const std::string& pattern) {
    PrimeRegexLocale();
    try {
        std::smatch match;
        if (!std::regex_search(text, match, std::regex(pattern, std::regex::ECMAScript))) {
            return std::optional<std::string>{};
        }
        return std::optional<std::string>{match.size() > 1 ? match[1].str() : match[0].str()};
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
}
