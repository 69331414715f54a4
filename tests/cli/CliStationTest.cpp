// whorlix-cli station: a plan run on two simulated modules at once, its events, its records, its report
// and its export; a plan with a mistake refused before any module is touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "CliInProcess.h"
#include "CliJson.h"
#include "CliProcess.h"
#include "SimulatedPort.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the temporary directory, named from the process ID and the
// test name, so tests running in parallel processes never share records. TearDown removes it.
class CliStation : public testing::Test {
protected:
    void SetUp() override {
        m_folder =
            fs::temp_directory_path() / ("whorlix-cli-station-" + std::to_string(getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // The stream closes at the end of the statement, so the file is complete when its path is
    // returned.
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = m_folder / name;
        std::ofstream(path) << text;
        return path.string();
    }
    // The records database that runs write and report and export read. The fixture only names it,
    // so it exists only once a run has opened it.
    std::string Records() const { return (m_folder / "records.sqlite").string(); }

    fs::path m_folder;
};

constexpr char kPlan[] =
    "name = \"cli plan\"\n"
    "[link]\n"
    "baud = 115200\n"
    "device_id = 1\n"
    "[[step]]\n"
    "kind = \"device-info\"\n"
    "version_pattern = 'FW V([0-9.]+)'\n"
    "version = '^2\\.9'\n"
    "[[step]]\n"
    "kind = \"serial-number\"\n"
    "pattern = \"T-{counter:04}\"\n"
    "[[step]]\n"
    "kind = \"standby\"\n";

// The README's command: the example plan as it ships, with the files it names, on built-in simulated modules.
TEST_F(CliStation, TheExamplePlanPassesOnSimulatedModules) {
    // The shipped example plan, run on four built-in simulated modules. Each serial number from
    // WX3-000001 to WX3-000004 must end in a pass.
    const CliOutcome run = RunCli({"station", "run", WHORLIX_SOURCE_DIR "/docs/station-plan.example.toml",
                                   "--simulated", "4", "--records", Records()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    for (const char* serial : {"WX3-000001", "WX3-000002", "WX3-000003", "WX3-000004"}) {
        EXPECT_NE(run.out.find(std::string(serial) + ": run pass"), std::string::npos) << run.out;
    }
    // A plan whose link is USB cannot use --simulated, which serves only the serial line, so it is
    // a usage error with status 2.
    const CliOutcome usb = RunCli({"station", "run",
                                   Write("usb.toml",
                                         "name = \"u\"\n[link]\nusb = true\n[[step]]\n"
                                         "kind = \"standby\"\n"),
                                   "--simulated", "1", "--records", Records()});
    EXPECT_EQ(usb.status, 2);
    EXPECT_NE(usb.err.find("--simulated serves modules on the serial line"), std::string::npos) << usb.err;
}

// Two runs on one module would fight over its line: a port named twice, or again through a symbolic link, and
// a drive named twice are refused before any module is touched.
TEST_F(CliStation, APortGivenTwiceIsRefused) {
    // The symbolic link points at the device itself, so the second case names the same port under
    // another path.
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    const std::string device = port.endpoint.DevicePath();
    const std::string link = (m_folder / "module").string();
    fs::create_symlink(device, link);
    const std::string plan = Write("plan.toml", kPlan);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--port", device, "--port", device, "station", "run", plan}, device + " is given twice"},
        {{"--port", device, "--port", link, "station", "run", plan}, link + " is " + device + " again"},
        {{"station", "run", plan, "--drive", "sdx", "--drive", "sdx"}, "sdx is given twice"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // --records is added to the end of every case.
        args.insert(args.end(), {"--records", Records()});
        const CliOutcome outcome = RunCli(args);
        EXPECT_EQ(outcome.status, 2) << c.err;
        // Each refusal is status 2 and ends in ": one module, one port".
        EXPECT_NE(outcome.err.find(c.err + ": one module, one port"), std::string::npos) << outcome.err;
    }
    // The module received no command at all, so every refusal came before any link was opened.
    EXPECT_TRUE(port.module.ReceivedCommands().empty());
}

// Both modules run from one program. Its --json stdout must be one stream of events in which
// sequenceNumber counts from 0, one step at a time, across both runs.
TEST_F(CliStation, RunsTwoModulesAtOnceThenReportsAndExportsTheirRecords) {
    SimulatedPort first;
    SimulatedPort second;
    ASSERT_TRUE(first.started && second.started);
    const std::string plan = Write("plan.toml", kPlan);
    const CliOutcome run =
        RunCli({"--port", first.endpoint.DevicePath(), "--port", second.endpoint.DevicePath(), "--json",
                "station", "run", plan, "--records", Records(), "--operator", "ann", "--batch", "B7"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const std::optional<std::vector<Json>> events = JsonLines(run.out);
    ASSERT_TRUE(events) << run.out;
    std::set<std::string> passedPorts;
    int64_t expected = 0;
    for (const Json& event : *events) {
        EXPECT_EQ(event["sequenceNumber"], expected++);
        // Only the test-run-end events carry a result. Each must be PASS, and the set of their
        // ports must be exactly the two given.
        if (event.contains("testRunArtifact") && event["testRunArtifact"].contains("testRunEnd")) {
            EXPECT_EQ(event["testRunArtifact"]["testRunEnd"]["result"], "PASS");
            passedPorts.insert(event["port"].get<std::string>());
        }
    }
    EXPECT_EQ(passedPorts,
              (std::set<std::string>{first.endpoint.DevicePath(), second.endpoint.DevicePath()}));

    // The report reads the same records: two runs, both passed at the first attempt, so the
    // first-pass yield is 1.0.
    const CliOutcome report = RunCli({"--json", "station", "report", "--records", Records()});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::optional<std::vector<Json>> figures = JsonLines(report.out);
    ASSERT_TRUE(figures && figures->size() == 1) << report.out;
    EXPECT_EQ((*figures)[0]["runs"], 2);
    EXPECT_EQ((*figures)[0]["first_pass_yield"], 1.0);

    // The CSV export must hold both serial numbers, one from each run's counter.
    const std::string csv = (m_folder / "runs.csv").string();
    const CliOutcome exported =
        RunCli({"station", "export", "--format", "csv", "-o", csv, "--records", Records()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::ifstream in(csv);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("T-0001"), std::string::npos);
    EXPECT_NE(text.find("T-0002"), std::string::npos);
}

// stdout is not a terminal here, so progress comes as plain lines. "step 2/3" is the serial-number
// step of kPlan's three.
TEST_F(CliStation, PrintsALinePerStepWhenNotOnATerminal) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    const CliOutcome run =
        RunCli(port.Args({"station", "run", Write("plan.toml", kPlan), "--records", Records()}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string port0 = port.endpoint.DevicePath();
    EXPECT_NE(run.out.find(port0 + " T-0001: step 2/3 serial-number: pass (T-0001)"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(port0 + " T-0001: run pass"), std::string::npos) << run.out;
}

TEST_F(CliStation, APlanWithAMistakeIsRefusedBeforeAnyModuleIsTouched) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    std::string plan = kPlan;
    plan.replace(plan.find("standby"), 7, "stand-by");
    const CliOutcome run =
        RunCli(port.Args({"station", "run", Write("plan.toml", plan), "--records", Records()}));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("plan.toml:13:"), std::string::npos) << run.err;
    EXPECT_TRUE(port.module.ReceivedCommands().empty());
    // The refusal comes before the records are opened, so the database file is never created.
    EXPECT_FALSE(fs::exists(Records())) << "no records are opened for a plan refused";
}

// One port with no device behind it and one with a module. The run on the module still passes, the
// missing port gets its own line on stdout, and the program ends with 3.
TEST_F(CliStation, APortWithoutAModuleIsGivenUpWhileTheOthersRun) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    const std::string missing = (m_folder / "no-such-port").string();
    const CliOutcome run = RunCli({"--port", missing, "--port", port.endpoint.DevicePath(), "station", "run",
                                   Write("plan.toml", kPlan), "--records", Records()});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.out.find(port.endpoint.DevicePath() + " T-0001: run pass"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(missing + ": "), std::string::npos) << run.out;
}

// Ctrl+C while a looping station waits for a finger: the run ends, its module's sensor off and its record
// kept, and the program with 130.
TEST_F(CliStation, CtrlCEndsEveryRunWithTheSensorOffAndTheRecordKept) {
    // The port is built with -1, which, as its comment says, means no finger ever comes, so the
    // image step waits until the signal arrives.
    SimulatedPort port(-1);  // no finger ever comes
    ASSERT_TRUE(port.started);
    std::string plan = kPlan;
    // The added image step waits up to 600000 ms for a finger, far longer than the test.
    plan += "[[step]]\nkind = \"image\"\nfinger_wait_ms = 600000\n";
    // A process of its own, since the test sends it a real SIGINT.
    CliProcess program(
        port.Args({"station", "run", Write("plan.toml", plan), "--loop", "--records", Records()}));
    // The sensor turning on shows the run has reached the image step and is waiting.
    ASSERT_TRUE(WaitUntil([&] { return port.module.IsSensorOn(); }));
    program.Signal(SIGINT);
    const CliOutcome outcome = program.Wait();
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(outcome.status, 130) << outcome.err;
    EXPECT_FALSE(port.module.IsSensorOn());
    // The interrupted run was still recorded: one run, counted as aborted.
    const CliOutcome report = RunCli({"--json", "station", "report", "--records", Records()});
    const std::optional<std::vector<Json>> figures = JsonLines(report.out);
    ASSERT_TRUE(figures && figures->size() == 1) << report.out << report.err;
    EXPECT_EQ((*figures)[0]["runs"], 1);
    EXPECT_EQ((*figures)[0]["aborted"], 1);
}

}  // namespace
