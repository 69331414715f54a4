// Plans run on simulated modules: every step kind against one module, the rules for failures and errors,
// and many modules at once with their records.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/StopEvent.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Pcapng.h"
#include "sim/SimDriveSource.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "station/PlanRun.h"
#include "station/SqliteRecordStore.h"
#include "station/Station.h"
#include "support/SimLink.h"

namespace {

namespace fs = std::filesystem;

// Keeps every event, from any thread.
class EventLog : public RunEvents {
public:
    void OnEvent(const RunEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        kinds.push_back(event.kind);
        if (event.kind == RunEventKind::Prompt) {
            prompts.push_back(event.text);
        }
        if (event.kind == RunEventKind::RecordFailed) {
            recordFailures.push_back(event.text);
        }
    }
    std::vector<RunEventKind> kinds;
    std::vector<std::string> prompts;
    std::vector<std::string> recordFailures;

private:
    std::mutex m_mutex;
};

PlanStep Step(StepKind kind) {
    PlanStep step;
    step.kind = kind;
    return step;
}

// Every kind but the firmware upgrade and the restore, with limits a simulated module meets.
Plan WholePlan() {
    Plan plan;
    plan.name = "end of line";
    plan.sha256 = std::string(64, 'a');
    PlanStep info = Step(StepKind::DeviceInfo);
    info.deviceInfo = {"simulated", "FW V([0-9.]+)", "^2\\.9"};
    PlanStep params = Step(StepKind::Parameters);
    params.parameters = {{"security-level", 4}};
    PlanStep serial = Step(StepKind::SerialNumber);
    serial.serialNumber.pattern = "T-{counter:04}";
    PlanStep image = Step(StepKind::Image);
    image.image.meanGrey = {1, 254};
    image.image.greySpread = {1, std::nullopt};
    image.image.coverage = {0.05, 1};
    PlanStep smoke = Step(StepKind::Smoke);
    smoke.smoke.id = 2999;
    plan.steps = {info,
                  params,
                  serial,
                  Step(StepKind::AdjustSensor),
                  image,
                  smoke,
                  Step(StepKind::EmptyDatabase),
                  Step(StepKind::Standby)};
    return plan;
}

class PlanRuns : public testing::Test {
protected:
    void SetUp() override {
        m_folder =
            fs::temp_directory_path() / ("whorlix-station-" + std::to_string(getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
        std::string error;
        m_records = OpenSqliteRecordStore((m_folder / "records.sqlite").string(), &error);
        ASSERT_NE(m_records, nullptr) << error;
    }
    void TearDown() override {
        m_records.reset();
        fs::remove_all(m_folder);
    }

    // Fingers land by themselves, lifted by each capture, as an operator's would.
    static void LayFingers(SimModule& module) {
        SimAutoPress press;
        press.afterSensorOnMs = 20;
        press.liftOnCapture = true;
        module.SetAutoPress(press);
    }

    RunRecord Run(SimSerialLink& sim, const Plan& plan, const CancelToken& cancel = CancelToken()) {
        RunSetup setup{"st1", "ann", "B7", sim.endpoint.DevicePath(), sim.endpoint.DevicePath()};
        return RunPlan(sim.link, plan, setup, m_records.get(), m_events, cancel);
    }

    fs::path m_folder;
    std::unique_ptr<RecordStore> m_records;
    EventLog m_events;
};

TEST_F(PlanRuns, EveryStepPassesOnASoundModuleAndTheRecordIsKept) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    LayFingers(sim.module);
    sim.module.EnrollFinger(7, 3);
    const RunRecord run = Run(sim, WholePlan());

    ASSERT_EQ(run.steps.size(), 8u);
    for (const StepRecord& step : run.steps) {
        EXPECT_EQ(step.outcome, StepOutcome::Pass) << step.name << ": " << step.message;
    }
    EXPECT_EQ(run.outcome, RunOutcome::Pass);
    EXPECT_EQ(run.moduleSerial, "T-0001");
    const auto sn = sim.module.SerialNumber();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sn.data())), "T-0001");
    EXPECT_EQ(sim.module.Params().securityLevel, 4u);
    EXPECT_EQ(sim.module.TemplateCount(), 0) << "the database was emptied, the smoke ID with it";
    EXPECT_NE(run.deviceInfo.find("simulated"), std::string::npos);
    EXPECT_EQ(run.steps[0].measurements.size(), 2u);
    EXPECT_EQ(run.steps[4].measurements.size(), 3u);

    const std::vector<RunRecord> kept = m_records->Runs(0, INT64_MAX);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, run.id);
    EXPECT_EQ(kept[0].steps.size(), 8u);
    EXPECT_EQ(m_events.kinds.back(), RunEventKind::RecordKept);
}

// A counter that has run past its pattern's width errors the step: no serial number of another length goes
// to a module.
TEST_F(PlanRuns, ACounterPastItsPatternsWidthErrorsTheStepAndWritesNothing) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    Plan plan;
    plan.name = "narrow";
    PlanStep serial = Step(StepKind::SerialNumber);
    serial.serialNumber.pattern = "N-{counter:01}";
    serial.serialNumber.first = 9;
    plan.steps = {serial};
    EXPECT_EQ(Run(sim, plan).moduleSerial, "N-9");
    const RunRecord past = Run(sim, plan);
    EXPECT_EQ(past.outcome, RunOutcome::Error);
    ASSERT_EQ(past.steps.size(), 1u);
    EXPECT_EQ(past.steps[0].message,
              "the counter narrow has run past its pattern N-{counter:01}: 10 has more "
              "than 1 digits");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sim.module.SerialNumber().data()), 3), "N-9");
}

TEST_F(PlanRuns, AFailedStepEndsTheRunUnlessThePlanLetsItGoOn) {
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn);
        SimSerialLink sim;
        ASSERT_TRUE(sim.connected);
        LayFingers(sim.module);
        Plan plan;
        plan.name = "strict";
        PlanStep image = Step(StepKind::Image);
        image.image.meanGrey = {255, 255};  // no finger is that white
        image.continueOnFail = goOn;
        plan.steps = {image, Step(StepKind::Standby)};
        const RunRecord run = Run(sim, plan);
        ASSERT_EQ(run.steps.size(), 2u);
        EXPECT_EQ(run.steps[0].outcome, StepOutcome::Fail);
        EXPECT_NE(run.steps[0].message.find("mean_grey"), std::string::npos) << run.steps[0].message;
        EXPECT_EQ(run.steps[1].outcome, goOn ? StepOutcome::Pass : StepOutcome::Skipped);
        EXPECT_EQ(run.outcome, RunOutcome::Fail);
    }
}

TEST_F(PlanRuns, AModuleThatGoesAwayErrorsItsStepAndTheRestIsSkipped) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    Plan plan;
    plan.name = "unplugged";
    plan.steps = {Step(StepKind::DeviceInfo), Step(StepKind::EmptyDatabase), Step(StepKind::Standby)};
    plan.steps[0].continueOnFail = true;
    sim.endpoint.Stop();
    const RunRecord run = Run(sim, plan);
    ASSERT_EQ(run.steps.size(), 3u);
    EXPECT_EQ(run.steps[0].outcome, StepOutcome::Error);
    EXPECT_EQ(run.steps[1].outcome, StepOutcome::Skipped);
    EXPECT_EQ(run.outcome, RunOutcome::Error);
    EXPECT_EQ(m_records->Runs(0, INT64_MAX).size(), 1u) << "an errored run is kept too";
}

TEST_F(PlanRuns, AStopDuringAFingerWaitAbortsTheRunWithTheSensorOff) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    StopEvent stop;
    sim.link.SetStopFd(stop.Fd());
    Plan plan;
    plan.name = "stopped";
    PlanStep image = Step(StepKind::Image);
    image.image.fingerWaitMs = 60000;
    plan.steps = {image, Step(StepKind::Standby)};
    std::thread stopper([&] {
        while (!sim.module.IsSensorOn()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop.Raise();
    });
    const RunRecord run = Run(sim, plan, CancelToken([&] { return stop.Raised(); }));
    stopper.join();
    EXPECT_EQ(run.outcome, RunOutcome::Aborted);
    EXPECT_EQ(run.steps[0].outcome, StepOutcome::Error);
    EXPECT_EQ(run.steps[1].outcome, StepOutcome::Skipped);
    EXPECT_FALSE(sim.module.IsSensorOn());
    EXPECT_EQ(m_records->Runs(0, INT64_MAX).size(), 1u);
    sim.link.SetStopFd(-1);
}

TEST_F(PlanRuns, NoFingerWithinTheWaitFailsTheStep) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    Plan plan;
    plan.name = "no finger";
    PlanStep image = Step(StepKind::Image);
    image.image.fingerWaitMs = 300;
    plan.steps = {image};
    const RunRecord run = Run(sim, plan);
    EXPECT_EQ(run.steps[0].outcome, StepOutcome::Fail);
    EXPECT_NE(run.steps[0].message.find("no finger"), std::string::npos) << run.steps[0].message;
    EXPECT_FALSE(sim.module.IsSensorOn());
}

// Three modules on three ports at once: each gets its own run, record and serial number.
TEST_F(PlanRuns, AStationRunsEveryPortAtOnceWithDistinctSerialNumbers) {
    constexpr int kModules = 3;
    std::vector<std::unique_ptr<SimModule>> modules;
    std::vector<std::unique_ptr<SimSerialEndpoint>> endpoints;
    StationOptions options;
    for (int i = 0; i < kModules; ++i) {
        modules.push_back(std::make_unique<SimModule>());
        modules.back()->SetParam(PARAM_BAUDRATE, 5);
        LayFingers(*modules.back());
        endpoints.push_back(std::make_unique<SimSerialEndpoint>(*modules.back()));
        ASSERT_EQ(endpoints.back()->Start(), 0);
        options.ports.push_back({endpoints.back()->DevicePath(), false});
    }
    Plan plan = WholePlan();
    plan.link.baud = 115200;
    plan.link.deviceId = modules[0]->DeviceId();
    options.plan = &plan;
    options.setup.station = "st1";
    options.records = m_records.get();
    options.events = &m_events;
    const StationSummary summary = RunStation(options);

    ASSERT_EQ(summary.runs.size(), static_cast<size_t>(kModules));
    EXPECT_EQ(summary.passed, kModules);
    std::set<std::string> serials;
    for (const RunRecord& run : summary.runs) {
        for (const StepRecord& step : run.steps) {
            EXPECT_EQ(step.outcome, StepOutcome::Pass)
                << run.port << " " << step.name << ": " << step.message;
        }
        EXPECT_EQ(run.outcome, RunOutcome::Pass);
        serials.insert(run.moduleSerial);
    }
    EXPECT_EQ(serials, (std::set<std::string>{"T-0001", "T-0002", "T-0003"}));
    EXPECT_EQ(m_records->Runs(0, INT64_MAX).size(), static_cast<size_t>(kModules));
}

// A drive and a serial port at once; the serial module goes away in the middle of its run, which ends as an
// error at that step while the drive's run goes on to pass.
TEST_F(PlanRuns, AModuleUnpluggedMidRunErrorsWhileTheOtherPasses) {
    SimModule usbModule;
    SimDriveSource drives;
    drives.AddModuleDrive("sdx", usbModule);
    LayFingers(usbModule);
    SimModule serialModule;
    serialModule.SetParam(PARAM_BAUDRATE, 5);
    SimSerialEndpoint endpoint(serialModule);
    ASSERT_EQ(endpoint.Start(), 0);

    // The serial module's line goes once its sensor is on for the image.
    std::thread unplug([&] {
        while (!serialModule.IsSensorOn()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        endpoint.Stop();
    });
    Plan plan;
    plan.name = "mixed";
    plan.link.baud = 115200;
    PlanStep image = Step(StepKind::Image);
    image.image.fingerWaitMs = 60000;
    plan.steps = {Step(StepKind::DeviceInfo), image, Step(StepKind::Standby)};
    StationOptions options;
    options.plan = &plan;
    options.ports = {{endpoint.DevicePath(), false}, {"sdx", true}};
    options.drives = &drives;
    options.records = m_records.get();
    options.events = &m_events;
    const StationSummary summary = RunStation(options);
    unplug.join();

    ASSERT_EQ(summary.runs.size(), 2u);
    for (const RunRecord& run : summary.runs) {
        if (run.port == "sdx") {
            EXPECT_EQ(run.outcome, RunOutcome::Pass);
        } else {
            EXPECT_EQ(run.outcome, RunOutcome::Error);
            ASSERT_EQ(run.steps.size(), 3u);
            EXPECT_EQ(run.steps[0].outcome, StepOutcome::Pass);
            EXPECT_EQ(run.steps[1].outcome, StepOutcome::Error);
            EXPECT_EQ(run.steps[2].outcome, StepOutcome::Skipped);
        }
    }
    EXPECT_EQ(m_records->Runs(0, INT64_MAX).size(), 2u);
}

// Three modules at once, each with a fault of its line from the start of its run: an answer later than the
// link waits, a byte left out of an answer, the line hung up. Each run ends as an error at its first step and
// is kept as such; none passes.
class FaultsAtRunStart : public EventLog {
public:
    void Add(const std::string& port, std::function<void()> fault) { m_faults[port] = std::move(fault); }
    void OnEvent(const RunEvent& event) override {
        if (event.kind == RunEventKind::RunStart) {
            m_faults.at(event.port)();
        }
        EventLog::OnEvent(event);
    }

private:
    std::map<std::string, std::function<void()>> m_faults;
};

TEST_F(PlanRuns, AModuleThatAnswersLateDropsAByteOrHangsUpGivesAnErrorRecord) {
    struct Module {
        SimModule module;
        SimSerialEndpoint endpoint{module};
    };
    std::map<std::string, std::unique_ptr<Module>> modules;
    FaultsAtRunStart events;
    const std::pair<const char*, std::function<void(SimFaults&)>> faults[] = {
        {"late", [](SimFaults& f) { f.AnswerLate(TIMEOUT_DEFAULT_MS + 1000); }},
        {"dropped byte", [](SimFaults& f) { f.DropByte(1); }},
        {"hang-up", [](SimFaults& f) { f.HangUpAfter(0); }},
    };
    StationOptions options;
    std::map<std::string, std::string> faultOf;
    for (const auto& [name, fault] : faults) {
        auto module = std::make_unique<Module>();
        module->module.SetParam(PARAM_BAUDRATE, 5);
        ASSERT_EQ(module->endpoint.Start(), 0);
        const std::string port = module->endpoint.DevicePath();
        SimFaults& line = module->endpoint.Faults();
        events.Add(port, [&line, fault = fault] { fault(line); });
        options.ports.push_back({port, false});
        faultOf[port] = name;
        modules[port] = std::move(module);
    }
    Plan plan;
    plan.name = "faults";
    plan.link.baud = 115200;
    plan.steps = {Step(StepKind::DeviceInfo), Step(StepKind::Standby)};
    options.plan = &plan;
    options.records = m_records.get();
    options.events = &events;
    const StationSummary summary = RunStation(options);

    EXPECT_EQ(summary.passed, 0);
    const std::vector<RunRecord> kept = m_records->Runs(0, INT64_MAX);
    ASSERT_EQ(kept.size(), 3u);
    for (const RunRecord& run : kept) {
        SCOPED_TRACE(faultOf[run.port]);
        EXPECT_EQ(run.outcome, RunOutcome::Error);
        ASSERT_EQ(run.steps.size(), 2u);
        EXPECT_EQ(run.steps[0].outcome, StepOutcome::Error) << run.steps[0].message;
        EXPECT_EQ(run.steps[1].outcome, StepOutcome::Skipped);
    }
}

// A looping station: each module is taken off its port once its record is kept, and the next one laid when
// the station says that it waits; after the third run the station is stopped.
class ModuleSwaps : public RunEvents {
public:
    ModuleSwaps(SimModule& module, std::string linkPath, const StopEvent& stop)
        : m_module(module), m_linkPath(std::move(linkPath)), m_stop(stop) {}

    bool Lay() {
        m_endpoint = std::make_unique<SimSerialEndpoint>(m_module);
        SimSerialOptions options;
        options.linkPath = m_linkPath;
        return m_endpoint->Start(options) == 0;
    }
    void OnEvent(const RunEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (event.kind == RunEventKind::RecordKept) {
            m_endpoint.reset();
            if (++kept == kRuns) {
                m_stop.Raise();
            }
        } else if (event.kind == RunEventKind::Waiting && m_endpoint == nullptr) {
            waits.push_back(event.text);
            Lay();
        }
    }

    static constexpr int kRuns = 3;
    int kept = 0;
    std::vector<std::string> waits;

private:
    std::mutex m_mutex;
    SimModule& m_module;
    std::string m_linkPath;
    const StopEvent& m_stop;
    std::unique_ptr<SimSerialEndpoint> m_endpoint;
};

TEST_F(PlanRuns, ALoopingStationRunsEachModuleLaidOnItsPortAndKeepsNoRunInMemory) {
    SimModule module;
    module.SetParam(PARAM_BAUDRATE, 5);
    const StopEvent stop;
    const std::string port = (m_folder / "port").string();
    ModuleSwaps swaps(module, port, stop);
    ASSERT_TRUE(swaps.Lay());
    Plan plan;
    plan.name = "loop";
    plan.link.baud = 115200;
    PlanStep serial = Step(StepKind::SerialNumber);
    serial.serialNumber.pattern = "L{counter}";
    plan.steps = {Step(StepKind::DeviceInfo), serial};
    StationOptions options;
    options.plan = &plan;
    options.ports = {{port, false}};
    options.loop = true;
    options.records = m_records.get();
    options.events = &swaps;
    options.stopFd = stop.Fd();
    options.retryMs = 5;
    const StationSummary summary = RunStation(options);

    EXPECT_EQ(summary.ran, ModuleSwaps::kRuns);
    EXPECT_EQ(summary.passed, ModuleSwaps::kRuns);
    EXPECT_TRUE(summary.runs.empty());
    // Each time the module went, the station said once that none answers (the last time just before it saw
    // the stop), and took the next one.
    EXPECT_EQ(swaps.waits.size(), static_cast<size_t>(ModuleSwaps::kRuns));
    std::set<std::string> serials;
    for (const RunRecord& run : m_records->Runs(0, INT64_MAX)) {
        EXPECT_EQ(run.outcome, RunOutcome::Pass);
        serials.insert(run.moduleSerial);
    }
    EXPECT_EQ(serials, (std::set<std::string>{"L1", "L2", "L3"}));
}

}  // namespace

namespace {

TEST_F(PlanRuns, APlanAskingForCapturesGetsOneFilePerRun) {
    for (const bool leaveOut : {false, true}) {
        SimSerialLink sim;
        ASSERT_TRUE(sim.connected);
        sim.module.EnrollFinger(7, 3);
        Plan plan;
        plan.name = "captured";
        plan.link.baud = 115200;
        plan.capture = {true, m_folder.string(), leaveOut};
        PlanStep info = Step(StepKind::DeviceInfo);
        plan.steps = {info, Step(StepKind::Standby)};
        const RunRecord run = Run(sim, plan);
        EXPECT_EQ(run.outcome, RunOutcome::Pass);

        EXPECT_EQ(run.capture, (m_folder / (run.id + ".pcapng")).string());
        EXPECT_TRUE(run.captureFailure.empty()) << run.captureFailure;
        CaptureFile file;
        ASSERT_EQ(ReadCaptureFile(run.capture, file), CaptureReadStatus::Ok);
        EXPECT_FALSE(file.truncated);
        ASSERT_EQ(file.interfaces.size(), 1u);
        EXPECT_EQ(file.interfaces[0].name, sim.endpoint.DevicePath());
        EXPECT_EQ(file.interfaces[0].speed, 115200u);
        std::vector<uint16_t> sent;
        for (const CaptureRecord& record : file.records) {
            if (!record.inbound) {
                sent.push_back(GetU16(record.bytes.data() + 4));
            }
        }
        // From the identity read before the first step to the standby of the last.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), CMD_GET_MODULE_SN);
        EXPECT_EQ(sent.back(), CMD_ENTER_STANDBY);
        EXPECT_NE(std::find(sent.begin(), sent.end(), CMD_GET_DEVICE_INFO), sent.end());
    }
    // One file per run.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_folder)) {
        files += entry.path().extension() == ".pcapng" ? 1 : 0;
    }
    EXPECT_EQ(files, 2u);
}

TEST_F(PlanRuns, ACaptureThatCannotBeMadeDoesNotStopTheRun) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    Plan plan;
    plan.name = "captured";
    plan.capture = {true, (m_folder / "gone").string(), false};
    plan.steps = {Step(StepKind::Standby)};
    const RunRecord run = Run(sim, plan);
    EXPECT_EQ(run.outcome, RunOutcome::Pass);
    EXPECT_TRUE(run.capture.empty());
    EXPECT_NE(run.captureFailure.find("the capture cannot be written"), std::string::npos)
        << run.captureFailure;
}

}  // namespace
