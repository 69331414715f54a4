// Run records as JSON and back.
#include "station/RecordJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "station/RecordSamples.h"

namespace {

TEST(RecordJson, RoundTripKeepsEveryField) {
    const RunRecord run = samples::FullRun();
    const std::string text = RunRecordJsonText(run);
    // One line: texts with line breaks are escaped.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The error text is preset so the test can see a successful read clear it to empty.
    std::string error = "untouched";
    const std::optional<RunRecord> back = RunRecordOfJsonText(text, &error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(error, "");
    samples::ExpectSameRun(*back, run);
    // And through the value itself.
    const std::optional<RunRecord> again = RunRecordFromJson(RunRecordToJson(run), nullptr);
    ASSERT_TRUE(again.has_value());
    samples::ExpectSameRun(*again, run);
}

TEST(RecordJson, NamesOfTheMembers) {
    RunRecord run;
    run.id = "r";
    // Step copies the name into kind and builds the message from the outcome, here "error at
    // image".
    run.steps.push_back(
        samples::Step(0, "image", StepOutcome::Error, 1, 2, {samples::Number("g", 1.5, 1, {})}));
    // Member names and order are fixed: empty texts are written as "", a default run's outcome as
    // pass, the low limit 1 as 1.0, and an open high limit as null.
    EXPECT_EQ(
        RunRecordJsonText(run),
        "{\"id\":\"r\",\"station\":\"\",\"operator\":\"\",\"batch\":\"\",\"plan_name\":\"\","
        "\"plan_sha256\":\"\",\"port\":\"\",\"module_serial\":\"\",\"device_info\":\"\",\"start_ms\":0,"
        "\"end_ms\":0,\"outcome\":\"pass\",\"steps\":[{\"index\":0,\"name\":\"image\",\"kind\":\"image\","
        "\"outcome\":\"error\",\"message\":\"error at image\",\"start_ms\":1,\"end_ms\":2,"
        "\"measurements\":[{\"name\":\"g\",\"number\":1.5,\"text\":\"\",\"unit\":\"grey\",\"low\":1.0,"
        "\"high\":null,\"pattern\":\"\",\"passed\":true}]}]}");
}

TEST(RecordJson, NumbersWithoutJsonFormAndBytesOutsideUtf8) {
    RunRecord run;
    run.id = "r";
    run.deviceInfo = std::string("FM\xff\xfe", 4);
    // NaN and the infinities have no JSON form; they read back as absent values.
    run.steps.push_back(
        samples::Step(0, "image", StepOutcome::Pass, 1, 2,
                      {samples::Number("g", std::nan(""), -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::infinity())}));
    const std::optional<RunRecord> back = RunRecordOfJsonText(RunRecordJsonText(run), nullptr);
    ASSERT_TRUE(back.has_value());
    // Each of the two bytes that are not UTF-8 comes back as the three-byte UTF-8 replacement
    // character.
    EXPECT_EQ(back->deviceInfo, "FM\xEF\xBF\xBD\xEF\xBF\xBD");
    const Measurement& m = back->steps.at(0).measurements.at(0);
    EXPECT_EQ(m.number, std::nullopt);
    EXPECT_EQ(m.low, std::nullopt);
    EXPECT_EQ(m.high, std::nullopt);
}

TEST(RecordJson, RefusesWhatIsNoRecord) {
    // Each error names the member by its path, as in steps[0].measurements[0].low. An empty id
    // counts as missing, and the run outcome has no default. 9223372036854775808 is one past the
    // largest int64_t, and 4294967296 does not fit in 32 bits.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "not JSON"},
        {"{\"id\":\"r\",\"outcome\":\"pass\"", "not JSON"},
        {"[]", "not an object"},
        {"{\"outcome\":\"pass\"}", "id: missing"},
        {"{\"id\":\"\",\"outcome\":\"pass\"}", "id: missing"},
        {"{\"id\":\"r\"}", "outcome: not the outcome of a run"},
        {"{\"id\":\"r\",\"outcome\":\"passed\"}", "outcome: not the outcome of a run"},
        {"{\"id\":7,\"outcome\":\"pass\"}", "id: not a text"},
        {"{\"id\":\"r\",\"outcome\":\"pass\",\"start_ms\":1.5}", "start_ms: not a whole number"},
        {"{\"id\":\"r\",\"outcome\":\"pass\",\"start_ms\":9223372036854775808}",
         "start_ms: not a whole number"},
        {"{\"id\":\"r\",\"outcome\":\"pass\",\"steps\":{}}", "steps: not an array"},
        {"{\"id\":\"r\",\"outcome\":\"pass\",\"steps\":[{},7]}", "steps[1]: not an object"},
        {"{\"id\":\"r\",\"outcome\":\"pass\",\"steps\":[{\"outcome\":\"ok\"}]}",
         "steps[0].outcome: unknown outcome \"ok\""},
        {"{\"id\":\"r\",\"outcome\":\"pass\",\"steps\":[{\"index\":4294967296}]}",
         "steps[0].index: not an index"},
        {"{\"id\":\"r\",\"outcome\":\"pass\",\"steps\":[{\"measurements\":[{\"low\":\"1\"}]}]}",
         "steps[0].measurements[0].low: not a number or null"},
        {"{\"id\":\"r\",\"outcome\":\"pass\",\"steps\":[{\"measurements\":[{\"passed\":1}]}]}",
         "steps[0].measurements[0].passed: not true or false"},
    };
    // In steps [{},7] the empty object is accepted, so the error points at index 1.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(RunRecordOfJsonText(c.text, &error).has_value()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(RecordJson, MissingMembersTakeTheirDefaults) {
    std::string error;
    // Only id and outcome are required; an empty step and an empty measurement take their
    // defaults.
    const std::optional<RunRecord> run = RunRecordOfJsonText(
        "{\"id\":\"r\",\"outcome\":\"aborted\",\"steps\":[{\"measurements\":[{}]}]}", &error);
    ASSERT_TRUE(run.has_value()) << error;
    EXPECT_EQ(run->outcome, RunOutcome::Aborted);
    EXPECT_EQ(run->startMs, 0);
    ASSERT_EQ(run->steps.size(), 1u);
    EXPECT_EQ(run->steps[0].outcome, StepOutcome::Pass);
    ASSERT_EQ(run->steps[0].measurements.size(), 1u);
    // A measurement without a passed member counts as passed, and one without a number has none.
    EXPECT_TRUE(run->steps[0].measurements[0].passed);
    EXPECT_EQ(run->steps[0].measurements[0].number, std::nullopt);
}

}  // namespace
