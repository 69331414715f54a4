/*
 * Checks a plan's pattern by compiling it with std::regex under the ECMAScript grammar. Over-long
 * patterns are refused first, and the locale cache is primed beforehand so that concurrent checks
 * do not race.
 */
#include "station/RegexCheck.h"

#include <regex>

#include "station/RegexLocale.h"

namespace {

// Longer patterns are refused before they are compiled: the compiler recurses on nested groups.
constexpr size_t kLongestPattern = 1000;

}  // namespace

std::optional<std::string> RegexError(const std::string& pattern, unsigned* groups) {
    // The length is counted in bytes: 1000 passes and 1001 is refused.
    if (pattern.size() > kLongestPattern) {
        return "longer than " + std::to_string(kLongestPattern) + " characters";
    }
    PrimeRegexLocale();
    try {
        const std::regex compiled(pattern, std::regex::ECMAScript);
        // mark_count counts only capturing groups, so "(a)(?:b)(c)" gives 2.
        if (groups != nullptr) {
            *groups = compiled.mark_count();
        }
    } catch (const std::regex_error& refusal) {
        return std::string("not a valid regex: ") + refusal.what();
    } catch (const std::exception& failure) {
        return std::string("cannot be compiled: ") + failure.what();
    }
    return std::nullopt;
}
