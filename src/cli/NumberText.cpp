#include "cli/NumberText.h"

namespace {

// More digits than this cannot be a value we take, leading zeros aside.
constexpr int64_t kCeiling = INT64_C(1) << 40;

}  // namespace

std::optional<int64_t> ParseDecimal(const std::string& text, int64_t low, int64_t high) {
    if (text.empty()) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > kCeiling) {
            return std::nullopt;
        }
    }
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}
