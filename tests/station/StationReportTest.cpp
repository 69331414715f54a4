// The figures of a period's runs, and their text and JSON forms.
#include "station/StationReport.h"

#include <gtest/gtest.h>

#include "station/RecordSamples.h"

namespace {

using samples::Step;

// endMs is always startMs + 1000. The report's step times come from the steps' own times, so this
// value never enters them.
RunRecord MakeRun(const std::string& id, const std::string& serial, int64_t startMs, RunOutcome outcome,
                  std::vector<StepRecord> steps) {
    RunRecord run;
    run.id = id;
    run.moduleSerial = serial;
    run.startMs = startMs;
    run.endMs = startMs + 1000;
    run.outcome = outcome;
    run.steps = std::move(steps);
    return run;
}

// Steps of two kinds, each lasting the given time from the run's start.
std::vector<StepRecord> Steps(int64_t startMs, StepOutcome infoOutcome, int64_t infoMs,
                              StepOutcome imageOutcome, int64_t imageMs) {
    // The image step starts when device-info ends. A negative imageMs gives an end before its
    // start, which is how r8's clock set back is made.
    return {Step(0, "device-info", infoOutcome, startMs, startMs + infoMs),
            Step(1, "image", imageOutcome, startMs + infoMs, startMs + infoMs + imageMs)};
}

// Module A fails, then passes; B passes at once; two runs without a serial number, one errored; C is
// aborted; D's runs come latest first, the earlier one passed. A step clock set back counts as no time.
std::vector<RunRecord> Period() {
    using enum StepOutcome;
    // r9 is listed before r8 but starts later, so the first attempt is picked by start time, not
    // by list order.
    return {
        MakeRun("r1", "A", 100, RunOutcome::Fail, Steps(100, Pass, 5, Fail, 10)),
        MakeRun("r2", "A", 200, RunOutcome::Pass, Steps(200, Pass, 5, Pass, 20)),
        MakeRun("r3", "B", 150, RunOutcome::Pass, Steps(150, Pass, 6, Pass, 30)),
        MakeRun("r4", "", 300, RunOutcome::Error, Steps(300, Error, 7, Skipped, 0)),
        MakeRun("r5", "", 310, RunOutcome::Pass, Steps(310, Pass, 8, Pass, 40)),
        MakeRun("r6", "C", 50, RunOutcome::Aborted, {Step(0, "device-info", Pass, 50, 59)}),
        MakeRun("r9", "D", 500, RunOutcome::Fail, Steps(500, Pass, 100, Fail, 50)),
        MakeRun("r8", "D", 400, RunOutcome::Pass, Steps(400, Pass, 4, Pass, -3)),
    };
}

TEST(StationReport, FiguresOfAPeriod) {
    // Passed counts r2, r3, r5 and r8; failed counts r1 and r9; r4 errored; r6 was aborted.
    const StationReport report = MakeStationReport(Period());
    EXPECT_EQ(report.runs, 8u);
    EXPECT_EQ(report.passed, 4u);
    EXPECT_EQ(report.failed, 2u);
    EXPECT_EQ(report.errored, 1u);
    EXPECT_EQ(report.aborted, 1u);
    // A, B, C, D and the two runs without serial; B, r5 and D passed first time.
    EXPECT_EQ(report.modules, 6u);
    // A first failed, C was aborted and r4 errored, so 3 of 6 modules passed first time, giving a
    // yield of 0.5.
    EXPECT_EQ(report.firstPassModules, 3u);
    EXPECT_EQ(report.firstPassYield, std::optional<double>(0.5));
    ASSERT_EQ(report.failuresByStep.size(), 2u);
    // image failed in r1 and r9. device-info counts once, from r4, whose step outcome is Error, so
    // an errored step counts as a failure too.
    EXPECT_EQ(report.failuresByStep[0].step, "image");
    EXPECT_EQ(report.failuresByStep[0].count, 2u);
    EXPECT_EQ(report.failuresByStep[1].step, "device-info");
    EXPECT_EQ(report.failuresByStep[1].count, 1u);
    // device-info: 4 5 5 6 7 8 9 100; image (the skipped one left out): 0 10 20 30 40 50.
    ASSERT_EQ(report.stepTimes.size(), 2u);
    const StepTimes& info = report.stepTimes[0];
    EXPECT_EQ(info.step, "device-info");
    EXPECT_EQ(info.count, 8u);
    // Nearest rank over 8 values: p50 takes rank ceil(4.0) = 4, which is 6, and p90 takes rank
    // ceil(7.2) = 8, which is 100.
    EXPECT_EQ(info.p50Ms, 6);
    EXPECT_EQ(info.p90Ms, 100);
    EXPECT_EQ(info.p99Ms, 100);
    const StepTimes& image = report.stepTimes[1];
    EXPECT_EQ(image.step, "image");
    // r8's image time of −3 is counted as 0, and r4's skipped image is left out, so 6 times
    // remain.
    EXPECT_EQ(image.count, 6u);
    // Over 6 values, p50 is rank 3, which is 20, and p90 is rank ceil(5.4) = 6, which is 50.
    EXPECT_EQ(image.p50Ms, 20);
    EXPECT_EQ(image.p90Ms, 50);
    EXPECT_EQ(image.p99Ms, 50);
}

// The rank is ceil(percent × n / 100), counted from 1, and an empty list gives 0. For example, 5
// values at p30 give rank ceil(1.5) = 2, which is 20, and at p50 give rank ceil(2.5) = 3, which is
// 35.
TEST(StationReport, NearestRankPercentiles) {
    std::vector<int64_t> hundred;
    for (int64_t i = 1; i <= 100; ++i) {
        hundred.push_back(i);
    }
    const struct {
        std::vector<int64_t> sorted;
        int percent;
        int64_t value;
    } cases[] = {
        {{}, 50, 0},
        {{7}, 50, 7},
        {{7}, 99, 7},
        {{1, 2, 3}, 50, 2},
        {{1, 2, 3}, 90, 3},
        {{15, 20, 35, 40, 50}, 30, 20},
        {{15, 20, 35, 40, 50}, 40, 20},
        {{15, 20, 35, 40, 50}, 50, 35},
        {{15, 20, 35, 40, 50}, 100, 50},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 50, 5},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 90, 9},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 99, 10},
        {hundred, 1, 1},
        {hundred, 90, 90},
        {hundred, 99, 99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NearestRank(c.sorted, c.percent), c.value) << c.sorted.size() << " values, p" << c.percent;
    }
}

TEST(StationReport, NoRunsHaveNoYield) {
    // With no modules the yield has no value: null in JSON, "-" in text, and a sentence in place
    // of each table.
    const StationReport report = MakeStationReport({});
    EXPECT_EQ(report.runs, 0u);
    EXPECT_EQ(report.modules, 0u);
    EXPECT_EQ(report.firstPassYield, std::nullopt);
    EXPECT_EQ(
        StationReportJson(report).dump(),
        "{\"runs\":0,\"passed\":0,\"failed\":0,\"errored\":0,\"aborted\":0,\"modules\":0,"
        "\"first_pass_modules\":0,\"first_pass_yield\":null,\"failures_by_step\":[],\"step_times_ms\":[]}");
    EXPECT_EQ(StationReportText(report),
              "Runs              0\n"
              "  passed          0\n"
              "  failed          0\n"
              "  errored         0\n"
              "  aborted         0\n"
              "Modules           0\n"
              "First-pass yield  -\n"
              "\n"
              "No step failed.\n"
              "\n"
              "No step ran.\n");
}

TEST(StationReport, TextAndJsonOfAPeriod) {
    std::vector<RunRecord> runs = Period();
    // A step name of more bytes than characters, and one with a line break, keep the table aligned.
    runs.push_back(
        MakeRun("r10", "E", 600, RunOutcome::Fail, {Step(0, "größe", StepOutcome::Fail, 600, 612)}));
    runs.push_back(
        MakeRun("r11", "F", 700, RunOutcome::Pass, {Step(0, "two\nlines", StepOutcome::Pass, 700, 1700)}));
    // r10 adds a module E that failed and r11 a module F that passed, so 4 of 8 modules passed
    // first time.
    const StationReport report = MakeStationReport(runs);
    // Names are padded by characters, not bytes, so "größe" lines up. The line break is shown as
    // '?' in text but escaped as \n in JSON. Step times come in name order, and failures in the
    // order the expectations list.
    EXPECT_EQ(StationReportText(report),
              "Runs                          10\n"
              "  passed                       5\n"
              "  failed                       3\n"
              "  errored                      1\n"
              "  aborted                      1\n"
              "Modules                        8\n"
              "First-pass yield  50.0% (4 of 8)\n"
              "\n"
              "Step         Failures\n"
              "image               2\n"
              "device-info         1\n"
              "größe               1\n"
              "\n"
              "Step         Runs  p50 ms  p90 ms  p99 ms\n"
              "device-info     8       6     100     100\n"
              "größe           1      12      12      12\n"
              "image           6      20      50      50\n"
              "two?lines       1    1000    1000    1000\n");
    EXPECT_EQ(
        StationReportJson(report).dump(),
        "{\"runs\":10,\"passed\":5,\"failed\":3,\"errored\":1,\"aborted\":1,\"modules\":8,"
        "\"first_pass_modules\":4,\"first_pass_yield\":0.5,"
        "\"failures_by_step\":[{\"step\":\"image\",\"failures\":2},{\"step\":\"device-info\",\"failures\":1},"
        "{\"step\":\"größe\",\"failures\":1}],"
        "\"step_times_ms\":[{\"step\":\"device-info\",\"count\":8,\"p50\":6,\"p90\":100,\"p99\":100},"
        "{\"step\":\"größe\",\"count\":1,\"p50\":12,\"p90\":12,\"p99\":12},"
        "{\"step\":\"image\",\"count\":6,\"p50\":20,\"p90\":50,\"p99\":50},"
        "{\"step\":\"two\\nlines\",\"count\":1,\"p50\":1000,\"p90\":1000,\"p99\":1000}]}");
}

}  // namespace
