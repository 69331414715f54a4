#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Moments a user names for a period of records: "2026-12-16", "2026-12-16T14:30", "2026-12-16 14:30:05",
// in local time; "now"; or a span before now, "8h", "30m", "7d".

// Unix milliseconds of the moment; nothing for anything else.
std::optional<int64_t> ParseMoment(const std::string& text, int64_t nowMs);
