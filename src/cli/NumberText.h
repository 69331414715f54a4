#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Numbers typed on the command line or found in the environment: plain decimal digits only, no sign, no
// blanks, no base prefix.

// The value of the text when it is such a number from low to high; nothing otherwise.
std::optional<int64_t> ParseDecimal(const std::string& text, int64_t low, int64_t high);
