// SPDX-License-Identifier: Apache-2.0
// The public library as a program outside the tree uses it: only <whorlix/...> headers, against its own
// simulated module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include <whorlix/Whorlix.h>

namespace {

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros compile only in functions returning
// void; autoFinger false lets a test place fingers itself.
whorlix::Simulator StartSimulator(bool autoFinger = true) {
    whorlix::SimulatorOptions options;
    options.autoFinger = autoFinger;
    auto started = whorlix::Simulator::Start(options);
    EXPECT_TRUE(started.Ok()) << (started.Ok() ? "" : started.Failure().text);
    return std::move(started).Value();
}

// Passes the simulator by address; every test declares the simulator before the module that uses
// it.
whorlix::Module OpenOn(const whorlix::Simulator& simulator, whorlix::Transport transport) {
    whorlix::OpenOptions options;
    options.simulator = &simulator;
    options.transport = transport;
    auto opened = whorlix::Module::Open(options);
    EXPECT_TRUE(opened.Ok()) << (opened.Ok() ? "" : opened.Failure().text);
    return std::move(opened).Value();
}

// Keeps only success or failure of a Result, so results of different types fit the one Status
// field of the case table.
template <typename T>
whorlix::Status AsStatus(const whorlix::Result<T>& result) {
    return result.Ok() ? whorlix::Status() : whorlix::Status(result.Failure());
}

// The process ID keeps runs in separate processes from sharing the file.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid())))
        .string();
}

}  // namespace

TEST(Library, EnrollIdentifyBackUpAndRestoreToAnotherModule) {
    whorlix::Simulator first = StartSimulator();
    whorlix::Module module = OpenOn(first, whorlix::Transport::Serial);
    // A simulator started without a capacity opens at 3000, which bounds the valid IDs; 3001 is
    // refused below.
    EXPECT_EQ(module.Capacity(), 3000);
    std::vector<std::string> prompts;
    whorlix::Events events;
    events.prompt = [&prompts](const std::string& text) { prompts.push_back(text); };
    ASSERT_TRUE(module.Enroll(7, events).Ok());
    EXPECT_FALSE(prompts.empty());
    for (const std::string& prompt : prompts) {
        // Prompts are checked to hold no carriage return.
        EXPECT_EQ(prompt.find('\r'), std::string::npos) << prompt;
    }
    // With autoFinger the same finger is presented again, so Identify finds ID 7.
    const auto match = module.Identify();
    ASSERT_TRUE(match.Ok()) << match.Failure().text;
    EXPECT_EQ(match->id, 7);
    EXPECT_TRUE(module.Verify(7).Ok());
    // The same finger again is a duplicate, which the module refuses with its code and the ID holding it.
    const auto again = module.Enroll(8);
    ASSERT_FALSE(again.Ok());
    EXPECT_EQ(again.Failure().kind, whorlix::ErrorKind::Refused);
    EXPECT_NE(again.Failure().code, 0);
    // The refusal text names the ID that already holds the finger.
    EXPECT_NE(again.Failure().text.find("7"), std::string::npos) << again.Failure().text;

    const auto original = module.ReadTemplate(7);
    ASSERT_TRUE(original.Ok());
    EXPECT_EQ(original->size(), whorlix::TemplateSize());
    const std::string path = TempPath("whorlix-library-backup");
    std::vector<int64_t> progress;
    // The same events object keeps its prompt handler, and now also records progress during the
    // backup.
    events.progress = [&progress](int64_t done, int64_t, const std::string&) { progress.push_back(done); };
    const auto backup = module.Backup(path, events);
    ASSERT_TRUE(backup.Ok()) << backup.Failure().text;
    EXPECT_EQ(backup->templates, 1);
    EXPECT_TRUE(backup->complete);
    EXPECT_FALSE(progress.empty());

    // The backup file is read without any module, and its one template must match what
    // ReadTemplate returned byte for byte.
    const auto contents = whorlix::ReadBackupFile(path);
    ASSERT_TRUE(contents.Ok());
    ASSERT_EQ(contents->templates.size(), 1u);
    EXPECT_EQ(contents->templates[0].id, 7);
    EXPECT_EQ(contents->templates[0].bytes, original.Value());

    whorlix::Simulator second = StartSimulator();
    // A second simulator over USB shows a serial backup restores onto a different module and
    // transport.
    whorlix::Module other = OpenOn(second, whorlix::Transport::Usb);
    const auto restored = other.Restore(path);
    ASSERT_TRUE(restored.Ok()) << restored.Failure().text;
    EXPECT_EQ(restored->written, 1);
    EXPECT_EQ(other.ListTemplates().Value(), std::vector<int>{7});
    EXPECT_EQ(other.ReadTemplate(7).Value(), original.Value());
    // Restoring again clashes with what is there now, and writes nothing.
    const auto clash = other.Restore(path);
    ASSERT_FALSE(clash.Ok());
    EXPECT_EQ(clash.Failure().kind, whorlix::ErrorKind::Declined);
    std::remove(path.c_str());
}

TEST(Library, FailuresComeBackAsValuesOfTheirKind) {
    whorlix::Simulator simulator = StartSimulator();
    whorlix::Module module = OpenOn(simulator, whorlix::Transport::Serial);
    struct Case {
        const char* what;
        whorlix::Status status;
        whorlix::ErrorKind kind;
    };
    const Case cases[] = {
        {"verify an empty ID", AsStatus(module.Verify(5)), whorlix::ErrorKind::Declined},
        {"ID 0", module.Delete(0), whorlix::ErrorKind::Argument},
        {"ID above the capacity", module.Enroll(3001), whorlix::ErrorKind::Argument},
        {"template of the wrong size", module.WriteTemplate(1, whorlix::Template(10)),
         whorlix::ErrorKind::Argument},
        {"value out of range", module.SetParameter(whorlix::Parameter::SecurityLevel, 9),
         whorlix::ErrorKind::Argument},
        {"missing backup", AsStatus(module.Restore("/nonexistent/backup")), whorlix::ErrorKind::File},
        {"firmware from a folder", module.UpgradeFirmware("/tmp"), whorlix::ErrorKind::File},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.status.Ok()) << c.what;
        EXPECT_EQ(c.status.Failure().kind, c.kind) << c.what << ": " << c.status.Failure().text;
        EXPECT_FALSE(c.status.Failure().text.empty()) << c.what;
    }
    EXPECT_NE(cases[5].status.Failure().text.find("/nonexistent/backup"), std::string::npos);

    module.Close();
    // Every call after Close fails as NotOpen.
    EXPECT_EQ(module.TestConnection().Failure().kind, whorlix::ErrorKind::NotOpen);

    // No simulator is set, so the port path is opened; a missing device gives LinkFailed and its
    // text names the port.
    whorlix::OpenOptions nowhere;
    nowhere.port = "/dev/nonexistent-port";
    const auto missing = whorlix::Module::Open(nowhere);
    ASSERT_FALSE(missing.Ok());
    EXPECT_EQ(missing.Failure().kind, whorlix::ErrorKind::LinkFailed);
    EXPECT_NE(missing.Failure().text.find("/dev/nonexistent-port"), std::string::npos)
        << missing.Failure().text;
    nowhere.baud = 1234;
    // With the same missing port, an unsupported baud gives Argument instead of LinkFailed.
    EXPECT_EQ(whorlix::Module::Open(nowhere).Failure().kind, whorlix::ErrorKind::Argument);
}

TEST(Library, OneOperationAtATimeAndACancelEndsAFingerWait) {
    // Without autoFinger, Enroll waits for a finger until stopped, which keeps the module held
    // long enough to probe it.
    whorlix::Simulator simulator = StartSimulator(false);
    whorlix::Module module = OpenOn(simulator, whorlix::Transport::Serial);
    std::atomic<bool> waiting{false};
    whorlix::Events events;
    events.prompt = [&waiting](const std::string&) { waiting = true; };
    whorlix::Status enrolled;
    std::thread enroll([&] { enrolled = module.Enroll(1, events); });
    // Polls every 5 ms until the enroll thread has prompted, so it is inside its wait.
    while (!waiting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A second call while one runs fails at once as Busy.
    EXPECT_EQ(module.CountTemplates().Failure().kind, whorlix::ErrorKind::Busy);
    // Cancel from this thread ends the other thread's wait, so join returns.
    module.Cancel();
    enroll.join();
    ASSERT_FALSE(enrolled.Ok());
    EXPECT_EQ(enrolled.Failure().kind, whorlix::ErrorKind::Stopped);
    // The stop is spent: the module goes on.
    EXPECT_TRUE(module.TestConnection().Ok());

    // An interrupt check that asks to stop ends the wait the same way.
    module.SetInterruptCheck([] { return true; });
    EXPECT_EQ(module.Enroll(1).Failure().kind, whorlix::ErrorKind::Stopped);
    // Clearing the check is needed, or every later wait would stop at once.
    module.SetInterruptCheck(nullptr);
    EXPECT_TRUE(module.TestConnection().Ok());
}

TEST(Library, ALineThatHangsUpOrFallsSilentFailsTheOperation) {
    whorlix::Simulator simulator = StartSimulator();
    whorlix::Module module = OpenOn(simulator, whorlix::Transport::Serial);
    // A module that stops answering fails the call as LinkFailed, and ClearFaults brings the line
    // back.
    simulator.SetSilent(true);
    const auto silent = module.TestConnection();
    ASSERT_FALSE(silent.Ok());
    EXPECT_EQ(silent.Failure().kind, whorlix::ErrorKind::LinkFailed);
    simulator.ClearFaults();
    EXPECT_TRUE(module.TestConnection().Ok());
    // With HangUpAfter(0), the next command already fails as LinkFailed.
    simulator.HangUpAfter(0);
    const auto gone = module.CountTemplates();
    ASSERT_FALSE(gone.Ok());
    EXPECT_EQ(gone.Failure().kind, whorlix::ErrorKind::LinkFailed);
}

TEST(Library, ModulesOnTwoThreadsAtOnce) {
    whorlix::Simulator first = StartSimulator();
    whorlix::Simulator second = StartSimulator();
    whorlix::Module a = OpenOn(first, whorlix::Transport::Serial);
    whorlix::Module b = OpenOn(second, whorlix::Transport::Usb);
    // The && chain stops at the first failure, so CountTemplates runs only after enroll and
    // identify succeed.
    auto work = [](whorlix::Module& module, int id, bool& ok) {
        ok = module.Enroll(id).Ok() && module.Identify().Ok() && module.CountTemplates().Value() == 1;
    };
    bool okA = false;
    bool okB = false;
    // std::thread copies its arguments, so std::ref is needed to bind the Module& and bool&
    // parameters.
    std::thread ta(work, std::ref(a), 3, std::ref(okA));
    std::thread tb(work, std::ref(b), 4, std::ref(okB));
    ta.join();
    tb.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    // Each simulator holds exactly one template, so neither thread's work reached the other
    // module.
    EXPECT_EQ(first.TemplateCount(), 1);
    EXPECT_EQ(second.TemplateCount(), 1);
}

TEST(Library, ASimulatedModuleIsOpenedAtItsOwnCapacity) {
    whorlix::SimulatorOptions options;
    // Capacity 100 makes ID 100 the last valid one and 101 an Argument failure.
    options.capacity = 100;
    auto started = whorlix::Simulator::Start(options);
    ASSERT_TRUE(started.Ok());
    whorlix::Module module = OpenOn(started.Value(), whorlix::Transport::Serial);
    EXPECT_EQ(module.Capacity(), 100);
    EXPECT_TRUE(module.Enroll(100).Ok());
    EXPECT_EQ(module.Identify().Value().id, 100);
    EXPECT_EQ(module.Enroll(101).Failure().kind, whorlix::ErrorKind::Argument);
}

TEST(Library, AnIdentifyLoopHandsOnEachFingerUntilToldToEnd) {
    whorlix::Simulator simulator = StartSimulator(false);
    whorlix::Module module = OpenOn(simulator, whorlix::Transport::Serial);
    simulator.PressFinger(1);
    ASSERT_TRUE(module.Enroll(1).Ok());
    // Finger 2 is not enrolled, so the first cycle is refused with a code.
    simulator.PressFinger(2);
    std::vector<whorlix::Result<whorlix::Match>> cycles;
    // Preset to a kind other than Busy, so only the nested call can make the check pass.
    whorlix::ErrorKind nested = whorlix::ErrorKind::Argument;
    const whorlix::Status ended = module.IdentifyLoop([&](const whorlix::Result<whorlix::Match>& cycle) {
        cycles.push_back(cycle);
        // Runs inside the callback while the loop holds the module.
        nested = module.TestConnection().Failure().kind;
        simulator.PressFinger(1);
        // Returning true goes on to another cycle: cycle 0 fails and continues, and cycle 1
        // matches ID 1 and ends the loop without error.
        return !cycle.Ok();
    });
    ASSERT_TRUE(ended.Ok()) << ended.Failure().text;
    ASSERT_EQ(cycles.size(), 2U);
    ASSERT_FALSE(cycles[0].Ok());
    EXPECT_EQ(cycles[0].Failure().kind, whorlix::ErrorKind::Refused);
    EXPECT_NE(cycles[0].Failure().code, 0);
    ASSERT_TRUE(cycles[1].Ok());
    EXPECT_EQ(cycles[1]->id, 1);
    // The loop holds the module while it hands a finger on.
    EXPECT_EQ(nested, whorlix::ErrorKind::Busy);

    // A cancel ends it as a stop.
    const whorlix::Status stopped = module.IdentifyLoop([&module](const whorlix::Result<whorlix::Match>&) {
        // The callback asks to continue, so only the cancel ends this loop.
        module.Cancel();
        return true;
    });
    ASSERT_FALSE(stopped.Ok());
    EXPECT_EQ(stopped.Failure().kind, whorlix::ErrorKind::Stopped);
    EXPECT_TRUE(module.TestConnection().Ok());
}

TEST(Library, ParametersCarryTheLineRateOfTheirBaudRate) {
    whorlix::Simulator simulator = StartSimulator();
    whorlix::Module module = OpenOn(simulator, whorlix::Transport::Serial);
    const auto before = module.ReadParameters();
    ASSERT_TRUE(before.Ok()) << before.Failure().text;
    // The stored code 5 reads as 115200 baud, and setting code 8 reads back as 921600.
    EXPECT_EQ(before->baudRate, 5U);
    EXPECT_EQ(before->baud, 115200U);
    ASSERT_TRUE(module.SetParameter(whorlix::Parameter::BaudRate, 8).Ok());
    EXPECT_EQ(module.ReadParameters().Value().baud, 921600U);
}
