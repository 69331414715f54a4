/*
 * Turns a plan file's bytes into a Plan or the full list of its mistakes. LoadPlanFile reads the
 * bytes under a size limit, then ParsePlanText screens the text with FindPlanTextFault and parses
 * it as TOML. It reads the top table, [link], [capture] and each [[step]] through PlanTable
 * readers that all report into one PlanMistakes. Reading goes on after a mistake so every one is
 * collected; a plan is returned only when none was found, and LoadPlanFile attaches its path and
 * the hash of the bytes read.
 */
#include "station/PlanFile.h"
#include "station/PlanText.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "operations/Texts.h"
#include "platform/RegularFile.h"
#include "protocol/Communication.h"
#include "station/PlanFiles.h"
#include "station/PlanSteps.h"
#include "station/PlanTable.h"
#include "station/Sha256.h"

namespace {

// The comma-separated rates of BaudRateTable, for the refusal of a baud the module does not take.
std::string BaudRates() {
    std::string rates;
    for (uint32_t rate : BaudRateTable) {
        rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
    }
    return rates;
}

PlanLink ReadLink(PlanTable& link) {
    PlanLink settings;
    // An absent key keeps the PlanLink default; a refused baud also leaves 57600, but its mistake
    // refuses the whole plan anyway.
    settings.usb = link.Flag("usb").value_or(settings.usb);
    if (const std::optional<int64_t> baud = link.Integer("baud")) {
        if (std::find(std::begin(BaudRateTable), std::end(BaudRateTable), *baud) == std::end(BaudRateTable)) {
            link.Mistake("baud",
                         std::to_string(*baud) + " is not a rate the module takes: give " + BaudRates());
        } else {
            settings.baud = static_cast<uint32_t>(*baud);
        }
    }
    const std::optional<int64_t> deviceId = link.IntegerIn(
        "device_id", texts::DEVICE_ID_LOWEST, texts::DEVICE_ID_HIGHEST, Need::Optional, DeviceIdRangeText());
    settings.deviceId = static_cast<uint8_t>(deviceId.value_or(settings.deviceId));
    // The bounds given here match uint32_t's range, which the cast relies on.
    settings.password = static_cast<uint32_t>(link.IntegerIn("password", 0, UINT32_MAX).value_or(0));
    // Called last, after every key this table takes has been asked for.
    link.RefuseOtherKeys();
    return settings;
}

CaptureSettings ReadCapture(PlanTable& capture, const std::string& planFolder) {
    CaptureSettings settings;
    // The presence of a [capture] table alone turns capture on; without one the default stays off.
    settings.enabled = true;
    settings.leaveOut = capture.Flag("private").value_or(false);
    if (const std::optional<std::string> folder = capture.Text("folder", Need::Required)) {
        settings.folder = ResolvePlanPath(planFolder, *folder);
        struct stat status {};
        // The folder must already exist and be a directory when the plan loads; a failed stat
        // reports errno's text.
        if (::stat(settings.folder.c_str(), &status) != 0) {
            capture.Mistake("folder", settings.folder + ": " + std::strerror(errno));
        } else if (!S_ISDIR(status.st_mode)) {
            capture.Mistake("folder", settings.folder + " is not a folder");
        }
    }
    capture.RefuseOtherKeys();
    return settings;
}

void ReadSteps(PlanTable& top, const std::string& folder, PlanMistakes& mistakes, Plan& plan) {
    const toml::array* steps = top.Array("step");
    // An absent key or an empty array gets the "no steps" mistake; a step key that exists but is
    // not an array is left without this message.
    if (steps == nullptr || steps->empty()) {
        if (steps != nullptr || !top.Has("step")) {
            top.Mistake("the plan has no steps: give at least one [[step]]");
        }
        return;
    }
    for (const toml::node& node : *steps) {
        // Steps count from 1 in file order; a non-table entry still adds a placeholder step so
        // later steps keep their numbers.
        const int number = static_cast<int>(plan.steps.size()) + 1;
        if (!node.is_table()) {
            mistakes.Add(node.source().begin, "step " + std::to_string(number) + ": expected a table");
            plan.steps.emplace_back();
            continue;
        }
        plan.steps.push_back(ReadPlanStep(*node.as_table(), number, folder, mistakes));
    }
}

// Reads a regular file of at most PLAN_FILE_LIMIT bytes; false with the reason in error.
bool ReadPlanBytes(const std::string& path, std::string& bytes, std::string& error) {
    uint64_t size = 0;
    const FileDescriptor file = OpenRegularFileForReading(path.c_str(), &size);
    if (!file.IsOpen()) {
        error = errno == EINVAL || errno == EISDIR ? "not a regular file"
                                                   : std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    if (size > PLAN_FILE_LIMIT) {
        error = "longer than " + std::to_string(PLAN_FILE_LIMIT) + " bytes";
        return false;
    }
    // One byte more than its size: a file that grew while it was read is refused, not cut.
    bytes.resize(static_cast<size_t>(size) + 1);
    const ssize_t count = ReadUpTo(file.Get(), bytes.data(), bytes.size());
    // With one spare byte asked for, a count above size means the file grew and one below means it
    // shrank; only an exact count is accepted.
    if (count < 0 || static_cast<uint64_t>(count) != size) {
        error = count < 0 ? std::string("cannot read: ") + std::strerror(errno) : "changed while it was read";
        return false;
    }
    // Drops the spare byte.
    bytes.resize(static_cast<size_t>(count));
    return true;
}

}  // namespace

PlanLoad ParsePlanText(const std::string& text, const std::string& sourceName) {
    PlanMistakes mistakes(sourceName);
    PlanLoad load;
    // The text screen runs before toml::parse, and its fault is the only mistake reported.
    if (const std::optional<PlanTextFault> fault = FindPlanTextFault(text)) {
        mistakes.Add(fault->line, fault->message);
        load.errors = mistakes.InFileOrder();
        return load;
    }
    toml::parse_result parsed = toml::parse(std::string_view(text), std::string_view(sourceName));
    if (!parsed) {
        // A TOML syntax error leaves no tree to read further, so only that one error is reported.
        mistakes.Add(parsed.error().source().begin, std::string(parsed.error().description()));
        load.errors = mistakes.InFileOrder();
        return load;
    }
    Plan plan;
    PlanTable top(parsed.table(), "", mistakes);
    plan.name = top.Word("name", Need::Required).value_or("");
    if (const toml::table* link = top.Table("link")) {
        PlanTable reader = top.Nested("link", *link);
        plan.link = ReadLink(reader);
    }
    if (const toml::table* capture = top.Table("capture")) {
        PlanTable reader = top.Nested("capture", *capture);
        // The capture folder and, below, the step files resolve against the folder of sourceName.
        plan.capture = ReadCapture(reader, PlanFolderOf(sourceName));
    }
    ReadSteps(top, PlanFolderOf(sourceName), mistakes, plan);
    top.RefuseOtherKeys();
    // Any mistake refuses the whole plan; InFileOrder sorts them, though they were found table by
    // table.
    if (!mistakes.Empty()) {
        load.errors = mistakes.InFileOrder();
        return load;
    }
    for (PlanStep& step : plan.steps) {
        // The serial-number counter defaults to the plan's name only here, once the whole plan has
        // read without a mistake.
        if (step.kind == StepKind::SerialNumber && step.serialNumber.counter.empty()) {
            step.serialNumber.counter = plan.name;
        }
    }
    load.plan = std::move(plan);
    return load;
}

PlanLoad LoadPlanFile(const std::string& path) {
    std::string bytes;
    std::string error;
    if (!ReadPlanBytes(path, bytes, error)) {
        PlanLoad load;
        load.errors.push_back({path, 0, error});
        return load;
    }
    PlanLoad load = ParsePlanText(bytes, path);
    if (load.plan) {
        load.plan->path = path;
        // The hash is of the same bytes that were parsed, not of the file read again.
        load.plan->sha256 = Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    return load;
}
