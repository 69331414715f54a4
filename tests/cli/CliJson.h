#pragma once
// The JSON that whorlix-cli writes with --json, read back with nlohmann-json. Reading throws nothing: a
// line that is not JSON parses to a discarded value.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CliOutcome.h"

// Keys in the order they came.
using Json = nlohmann::ordered_json;

// One object per line, as --json writes them; nothing when any line is not one. A line must also be
// written exactly as the library writes the object it holds (no spaces, every key once): a key written
// twice would be gone on the way back.
inline std::optional<std::vector<Json>> JsonLines(const std::string& text) {
    std::vector<Json> objects;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        Json value = Json::parse(line, nullptr, false);
        if (value.is_discarded() || !value.is_object() || value.dump() != line) {
            return std::nullopt;
        }
        objects.push_back(std::move(value));
    }
    return objects;
}

// The one JSON object a run with --json wrote, after checking the run's exit status; an empty object when
// it wrote none.
inline Json OnlyJsonObject(const CliOutcome& outcome, int expectedStatus, const std::string& what = "") {
    EXPECT_EQ(outcome.status, expectedStatus) << what << outcome.out << outcome.err;
    const std::optional<std::vector<Json>> objects = JsonLines(outcome.out);
    EXPECT_TRUE(objects && objects->size() == 1) << outcome.out;
    return objects && !objects->empty() ? objects->front() : Json::object();
}

// The string a value holds; "" when it holds none.
inline std::string StringOf(const Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

// The integer a value holds; 0 when it holds none.
inline int64_t NumberOf(const Json& value) {
    return value.is_number_integer() ? value.get<int64_t>() : 0;
}

// The items of an array; 0 for any other value.
inline size_t ItemCount(const Json& value) {
    return value.is_array() ? value.size() : 0;
}
