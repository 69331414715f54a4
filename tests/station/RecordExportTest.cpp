// Runs written out as JSON lines and CSV, to streams and to files.
#include "station/RecordExport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "station/RecordJson.h"
#include "station/RecordSamples.h"
#include "store/ScratchFolder.h"
#include "support/FileKinds.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Reads CSV as RFC 4180 writes it: fields in quotes may hold commas, doubled quotes and line breaks; rows
// end with CRLF. A row that is not ended that way fails the test.
Rows ParseCsv(const std::string& text) {
    // Starts with one row holding one empty field; each character goes into the last field of the
    // last row, so text ended by CRLF leaves a trailing empty row that is checked and dropped at
    // the end.
    Rows rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = rows.back().back();
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote character, and the second quote
            // of the pair is skipped.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // An opening quote is accepted only at the start of a field; a quote inside a bare
            // field fails the test.
            EXPECT_TRUE(field.empty()) << "a quote inside an unquoted field at " << i;
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // CRLF ends the row and opens the next one; a CR without an LF falls through to the
            // last branch and is kept as data.
            rows.emplace_back(1);
            ++i;
        } else {
            EXPECT_NE(c, '\n') << "a bare line break at " << i;
            field += c;
        }
    }
    EXPECT_FALSE(quoted);
    // For example "a,b\r\n" gives [[a,b],[""]] and returns [[a,b]]; "a,b" without CRLF leaves
    // [a,b] last and fails here; empty text returns no rows.
    EXPECT_EQ(rows.back(), std::vector<std::string>(1)) << "the last row is not ended";
    rows.pop_back();
    return rows;
}

// With no runs the output is the header row alone, so Csv({}).size() is the header's length, and
// cutting that off leaves only the run rows.
std::string Csv(const std::vector<RunRecord>& runs) {
    std::ostringstream out;
    EXPECT_TRUE(WriteRecords(out, runs, ExportFormat::Csv));
    return out.str();
}

TEST(RecordExport, CsvQuotesCommasQuotesAndLineBreaks) {
    // Only values holding a comma, quote, CR or LF are quoted, with any quotes inside doubled;
    // spaces, an empty value and non-ASCII letters without a comma stay bare.
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {" spaced ", " spaced "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"Zoë, 王", "\"Zoë, 王\""},
    };
    for (const auto& c : cases) {
        RunRecord run;
        run.id = "r";
        // The station is the second column. In the expected row, eight commas follow it for seven
        // empty run texts, then come start and end 0, the outcome pass, and fifteen empty step and
        // measurement columns: 27 columns in all.
        run.station = c.value;
        // A run without steps is one row, its step and measurement columns empty.
        EXPECT_EQ(Csv({run}).substr(Csv({}).size()),
                  "r," + c.written + ",,,,,,,,0,0,pass" + std::string(15, ',') + "\r\n")
            << c.value;
        const Rows rows = ParseCsv(Csv({run}));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1][1], c.value);
    }
}

TEST(RecordExport, CsvHasARowPerMeasurementAndPerStepWithout) {
    const RunRecord run = samples::FullRun();
    const Rows rows = ParseCsv(Csv({run, samples::FullRun("second", 1)}));
    const std::vector<std::string> header = {
        "run_id",      "station",       "operator",    "batch",        "plan_name",    "plan_sha256",
        "port",        "module_serial", "device_info", "run_start_ms", "run_end_ms",   "run_outcome",
        "step_index",  "step_name",     "step_kind",   "step_outcome", "step_message", "step_start_ms",
        "step_end_ms", "measurement",   "number",      "text",         "unit",         "low",
        "high",        "pattern",       "passed"};
    // The header plus seven rows per run: FullRun's first step has two measurements, its second
    // four, and its third none but still takes one row, so 2 + 4 + 1 = 7.
    ASSERT_EQ(rows.size(), 1u + 7u + 7u);
    EXPECT_EQ(rows[0], header);
    for (const std::vector<std::string>& row : rows) {
        ASSERT_EQ(row.size(), header.size());
    }
    // Every run column on every row of the run, texts as they were.
    for (size_t r = 1; r <= 7; ++r) {
        EXPECT_EQ(rows[r][0], run.id);
        EXPECT_EQ(rows[r][2], run.operatorName);
        EXPECT_EQ(rows[r][3], run.batch);
        EXPECT_EQ(rows[r][8], run.deviceInfo);
        EXPECT_EQ(rows[r][11], "fail");
    }
    EXPECT_EQ(rows[8][0], "second");
    // A text measurement, numbers that read back the same, open limits, a failed value.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 12, rows[1].end()),
              (std::vector<std::string>{"0", "device-info", "device-info", "pass", "pass at device-info",
                                        "1765848000123", "1765848000243", "version", "", "2.90", "", "", "",
                                        "^2\\.9[0-9]$", "true"}));
    // Rows 1 and 2 are step 0's text measurements, so rows 3 to 6 are step 1's four numbers;
    // limits of 60.0 and 200.0 are written without a fraction.
    EXPECT_EQ(std::vector<std::string>(rows[3].begin() + 19, rows[3].end()),
              (std::vector<std::string>{"mean_grey", "131.25", "", "grey", "60", "200", "", "true"}));
    // An open low limit is an empty field, 3.5e300 is written as 3.5e+300, and a failed value
    // shows passed as false.
    EXPECT_EQ(std::vector<std::string>(rows[4].begin() + 19, rows[4].end()),
              (std::vector<std::string>{"grey_spread", "-0.000123456789012345", "", "grey", "", "3.5e+300",
                                        "", "false"}));
    // Row 6 is the count measurement: its whole-number value is written with all sixteen digits,
    // not in exponent form.
    EXPECT_EQ(rows[6][20], "9007199254740992");
    // The step without measurements: its own row, the measurement columns empty.
    EXPECT_EQ(std::vector<std::string>(rows[7].begin() + 12, rows[7].end()),
              (std::vector<std::string>{"2", "smoke", "smoke", "skipped", "skipped at smoke", "1765848002123",
                                        "1765848002123", "", "", "", "", "", "", "", ""}));
}

TEST(RecordExport, JsonLinesReadBackRunByRun) {
    const std::vector<RunRecord> runs = {samples::FullRun(), samples::FullRun("second", 1), RunRecord{}};
    std::ostringstream out;
    ASSERT_TRUE(WriteRecords(out, runs, ExportFormat::JsonLines));
    std::istringstream in(out.str());
    std::string line;
    size_t count = 0;
    while (std::getline(in, line)) {
        ASSERT_LT(count, runs.size());
        std::string error;
        const std::optional<RunRecord> back = RunRecordOfJsonText(line, &error);
        // The third run is a default RunRecord with an empty id; it still takes a line, which is
        // why count must reach runs.size().
        if (runs[count].id.empty()) {
            // A run without id is written, but is no record to read back.
            EXPECT_FALSE(back.has_value());
        } else {
            ASSERT_TRUE(back.has_value()) << error;
            samples::ExpectSameRun(*back, runs[count]);
        }
        ++count;
    }
    EXPECT_EQ(count, runs.size());
    EXPECT_EQ(out.str().back(), '\n');
}

TEST(RecordExport, FileIsReplacedWholeOrNotAtAll) {
    ScratchFolder folder;
    // An existing file is made first and given mode 0640, so the test can check that replacing its
    // content keeps the mode.
    const std::string path = folder.File("runs.csv", 10, 'o');
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::vector<RunRecord> runs = {samples::FullRun()};
    const StoreResult written = ExportRecords(path, runs, ExportFormat::Csv);
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(filekinds::ContentOf(path), Csv(runs));
    EXPECT_EQ(filekinds::ModeOf(path), 0640u);
    const std::string fresh = folder.Path("runs.jsonl");
    ASSERT_TRUE(ExportRecords(fresh, runs, ExportFormat::JsonLines).ok);
    EXPECT_EQ(filekinds::ContentOf(fresh), RunRecordJsonText(runs[0]) + "\n");
    // Only the two targets remain in the folder; no other file is left beside them.
    EXPECT_EQ(filekinds::NamesIn(folder.Path()), (std::vector<std::string>{"runs.csv", "runs.jsonl"}));
}

TEST(RecordExport, RefusesTargetsThatAreNoRegularFile) {
    ScratchFolder folder;
    ASSERT_EQ(::mkdir(folder.Path("folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    // A directory, a FIFO, a path inside a missing folder and /dev/null, a character device, must
    // each be refused.
    const std::string cases[] = {folder.Path("folder"), folder.Path("fifo"), folder.Path("missing/runs.csv"),
                                 "/dev/null"};
    for (const std::string& path : cases) {
        StoreResult result;
        // Export must return instead of blocking while it opens the FIFO; this is checked for
        // every target, including the ones that are not the FIFO.
        EXPECT_TRUE(filekinds::ReturnsWithoutWaitingOn(folder.Path("fifo"), [&] {
            result = ExportRecords(path, {samples::FullRun()}, ExportFormat::Csv);
        })) << path;
        EXPECT_FALSE(result.ok) << path;
        EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
    }
    // The refused targets are left as they were: the FIFO is still a FIFO, the folder gained no
    // file, and the directory stays empty.
    EXPECT_TRUE(filekinds::IsFifo(folder.Path("fifo")));
    EXPECT_EQ(filekinds::NamesIn(folder.Path()), (std::vector<std::string>{"fifo", "folder"}));
    EXPECT_TRUE(filekinds::NamesIn(folder.Path("folder")).empty());
}

TEST(RecordExport, FormatNames) {
    EXPECT_EQ(ExportFormatOfName("csv"), ExportFormat::Csv);
    EXPECT_EQ(ExportFormatOfName("jsonl"), ExportFormat::JsonLines);
    EXPECT_EQ(ExportFormatOfName("json"), std::nullopt);
    EXPECT_EQ(ExportFormatOfName("CSV"), std::nullopt);
}

}  // namespace
