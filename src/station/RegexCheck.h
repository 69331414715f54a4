#pragma once
#include <optional>
#include <string>

// Whether a plan's pattern is a regex the runs can use (ECMAScript, as std::regex reads it): nothing when
// it is, otherwise what is wrong with it. The capturing groups it holds go to groups when given. The one
// place where the standard library's refusal of a pattern (an exception) is caught and turned into a value.
std::optional<std::string> RegexError(const std::string& pattern, unsigned* groups = nullptr);
