#pragma once
#include <optional>
#include <string>

// Plan patterns (ECMAScript regular expressions) applied to what a module says. Nothing when the pattern
// cannot be used: a plan's patterns are checked when it is read (RegexCheck.h), so that is a fault of the
// caller.

// Whether the pattern is found anywhere in the text.
std::optional<bool> PatternFound(const std::string& text, const std::string& pattern);
// The first group of the pattern's first match in the text; an empty optional inside when nothing matched.
std::optional<std::optional<std::string>> PatternGroup(const std::string& text, const std::string& pattern);
