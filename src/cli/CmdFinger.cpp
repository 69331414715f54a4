// Fingers on the sensor: enroll, verify, identify, and whether a finger lies there.
#include <functional>
#include <string>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/Interrupt.h"
#include "cli/MatchOutcome.h"
#include "cli/NumberText.h"
#include "cli/Output.h"
#include "operations/FingerWait.h"
#include "platform/Ticks.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

namespace {

const char kPrompt[] = "Input your finger.";
const char kRelease[] = "Release your finger";
const char kCanceled[] = "Operation Canceled";
// Captures merged into one template unless --captures says otherwise; one per RAM buffer at most.
constexpr int kDefaultCaptures = 3;
constexpr int kMostCaptures = 3;
// Pause after a capture the module could not use, so that the user sees why before the next prompt.
constexpr uint32_t kBadCapturePauseMs = 1000;

// Runs the steps, which set the report's outcome, then switches the sensor off on every way out (also
// when the steps never switched it on) and reports.
int RunWithSensor(CliContext& context, CliReport& report, const std::function<void()>& steps) {
    steps();
    context.link.SwitchSensor(0);
    return context.output.Emit(report);
}

// Waits for a finger; false with the outcome set when none came.
bool FingerCaptured(CliContext& context, CliReport& report, const char* cancelText,
                    const std::string& failText) {
    switch (WaitForFinger(context.link, [] { return StopRequested(); })) {
        case FingerWait::Captured:
            return true;
        case FingerWait::Stopped:
            SetStopped(report).text = cancelText;
            return false;
        case FingerWait::LinkFailed:
            SetResult(report, COMM_FAILED, "").text = failText;
            return false;
    }
    return false;
}

// False, with the outcome set, when the ID cannot take a new template.
bool IdIsFree(CliContext& context, CliReport& report, int id) {
    int status = 0;
    const int result = context.link.GetStatus(id, &status);
    if (result != 0) {
        SetResult(report, result, "");
        return false;
    }
    if (status == 1) {
        SetFailure(report, CLI_EXIT_MODULE, "Template is already exist");
        return false;
    }
    return true;
}

const char* CapturesLeftText(int left) {
    return left == 2 ? "Two More" : (left == 1 ? "One More" : nullptr);
}

// The captures of an enrollment, each into its RAM buffer; one of bad quality is taken again into the same
// buffer. False with the outcome set when one fails.
bool CaptureTemplates(CliContext& context, CliReport& report, int captures) {
    for (int k = 0; k < captures;) {
        if (!FingerCaptured(context, report, "Operation canceled", "Error Connection")) {
            return false;
        }
        context.output.Prompt(kRelease);
        const int result = context.link.Generate(k);
        if (result == ERR_BAD_QUALITY) {
            context.output.Prompt("Bad Quality. Try Again!");
            continue;
        }
        if (result != 0) {
            SetResult(report, result, "");
            return false;
        }
        ++k;
        if (const char* more = CapturesLeftText(captures - k)) {
            context.output.Prompt(more);
        }
    }
    return true;
}

void EnrollSteps(CliContext& context, CliReport& report, int id, int captures) {
    if (!IdIsFree(context, report, id)) {
        return;
    }
    context.link.SwitchSensor(1);
    context.output.Prompt("Input your finger");
    if (!CaptureTemplates(context, report, captures)) {
        return;
    }
    context.output.Prompt("Release Finger");
    if (captures > 1) {
        const int result = context.link.Merge(0, captures);
        if (result != 0) {
            SetResult(report, result, "");
            return;
        }
    }
    StoreRamBuffer(context, report, id, "Result : Success\r\nTemplate No : " + std::to_string(id));
}

void VerifySteps(CliContext& context, CliReport& report, int id) {
    int status = 0;
    int result = context.link.GetStatus(id, &status);
    if (result != 0) {
        SetResult(report, result, "");
        return;
    }
    if (status == 0) {
        SetFailure(report, CLI_EXIT_MODULE, "Template is empty");
        return;
    }
    context.link.SwitchSensor(1);
    context.output.Prompt(kPrompt);
    if (!FingerCaptured(context, report, kCanceled, LinkResultText(COMM_FAILED))) {
        return;
    }
    context.output.Prompt(kRelease);
    const uint32_t t0 = GetTickCount();
    result = context.link.Generate(0);
    if (result != 0) {
        SetResult(report, result, "");
        return;
    }
    int learn = 0;
    result = context.link.Verify(id, 0, &learn);
    const int matchMs = ElapsedMs(t0, GetTickCount());
    SetResult(report, result, MatchSuccessText(id, learn, matchMs));
    if (result == 0) {
        report.fields.AddInt("learn", learn).AddInt("match_time_ms", matchMs);
    }
}

// One finger of identify: false, with the outcome in `final`, when the run ends here.
bool IdentifyCycle(CliContext& context, CliReport& final, bool loop) {
    context.output.Prompt(kPrompt);
    if (!FingerCaptured(context, final, kCanceled, LinkResultText(COMM_FAILED))) {
        return false;
    }
    context.output.Prompt(kRelease);
    CliReport cycle("identify");
    const uint32_t t0 = GetTickCount();
    const int generated = context.link.Generate(0);
    if (generated != 0 && (!loop || generated == COMM_FAILED)) {
        SetResult(final, generated, "");
        return false;
    }
    if (generated != 0) {
        SetResult(cycle, generated, "");
    } else {
        int id = 0;
        int learn = 0;
        const int result = context.link.Identify(0, 1, context.link.m_nFpCount, &id, &learn);
        SetIdentifyOutcome(cycle, result, id, learn, ElapsedMs(t0, GetTickCount()));
    }
    if (!loop) {
        final = cycle;
        return false;
    }
    cycle.ends = false;
    cycle.lines = {cycle.text};
    cycle.linesAreNotice = false;
    context.output.Emit(cycle);
    if (generated != 0) {
        Sleep(kBadCapturePauseMs);
    }
    return true;
}

}  // namespace

int RunEnroll(CliContext& context, const CommandArgs& args) {
    CliReport report("enroll");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id) {
        return report.exitStatus;
    }
    int captures = kDefaultCaptures;
    if (const std::string* text = args.Value("--captures")) {
        const std::optional<int64_t> value = ParseDecimal(*text, 1, kMostCaptures);
        if (!value) {
            return Refuse(context, report, CLI_EXIT_USAGE, "--captures: give 1, 2 or 3");
        }
        captures = static_cast<int>(*value);
    }
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id);
    return RunWithSensor(context, report, [&] { EnrollSteps(context, report, *id, captures); });
}

int RunVerify(CliContext& context, const CommandArgs& args) {
    CliReport report("verify");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id || !Connect(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id);
    return RunWithSensor(context, report, [&] { VerifySteps(context, report, *id); });
}

int RunIdentify(CliContext& context, const CommandArgs& args) {
    CliReport report("identify");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    const bool loop = args.Has("--loop");
    context.link.SwitchSensor(1);
    return RunWithSensor(context, report, [&] {
        while (IdentifyCycle(context, report, loop)) {
        }
    });
}

int RunPress(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("press");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    context.link.SwitchSensor(1);
    Sleep(SENSOR_SETTLE_MS);
    uint8_t pressed = 0;
    const int result = context.link.IsPressFinger(&pressed);
    context.link.SwitchSensor(0);
    const std::string word = pressed != 0 ? "Finger is detected" : "Finger is not detected";
    SetResult(report, result, "Result : Success\r\n" + word);
    if (result == 0) {
        report.lines = {word};
        report.linesAreNotice = false;
        report.fields.AddBool("finger", pressed != 0);
    }
    return context.output.Emit(report);
}
