#pragma once
#include <optional>
#include <string>

// What a plan's text must be before the TOML reader sees it. TOML allows characters outside ASCII only
// inside strings and comments; the reader (toml++ 3.3) misjudges some of them elsewhere, as whitespace it
// cannot classify, which is undefined behaviour there. Such a character is refused here, with its line.
struct PlanTextFault {
    int line = 0;
    std::string message;
};

std::optional<PlanTextFault> FindPlanTextFault(const std::string& text);
