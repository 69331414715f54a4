#pragma once
// The one JSON object a run of whorlix-cli with --json wrote, after checking the run's exit status.
#include <gtest/gtest.h>

#include <string>

#include "CliProcess.h"
#include "JsonReader.h"

inline JsonValue OnlyJsonObject(const CliOutcome& outcome, int expectedStatus, const std::string& what = "") {
    EXPECT_EQ(outcome.status, expectedStatus) << what << outcome.out << outcome.err;
    const auto objects = JsonReader::ParseLines(outcome.out);
    EXPECT_TRUE(objects && objects->size() == 1) << outcome.out;
    return objects && !objects->empty() ? objects->front() : JsonValue{};
}
