/*
 * Reads one [[step]] table into a PlanStep. ReadPlanStep reads the common keys (kind, name,
 * on_fail), then ReaderOf picks the reader for the kind. That reader fills the kind's settings
 * field of the step and reports mistakes through the PlanTable; keys left unread are then refused.
 * Files named by firmware and restore steps are resolved and read or hashed at load time, so a bad
 * file refuses the plan before any module is touched. Values that fail their checks are left at
 * defaults, since any mistake refuses the whole plan.
 */
#include "station/PlanSteps.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "operations/Capacity.h"
#include "operations/Params.h"
#include "operations/Texts.h"
#include "station/PlanFiles.h"
#include "station/SerialPattern.h"

namespace {

// The longest wait for a finger a step may set: ten minutes.
constexpr int64_t kLongestFingerWaitMs = 600000;

using SettingsReader = void (*)(PlanTable& table, PlanStep& step, const std::string& folder);

void ReadDeviceInfo(PlanTable& table, PlanStep& step, const std::string&) {
    DeviceInfoSettings& settings = step.deviceInfo;
    settings.infoPattern = table.Pattern("info_pattern").value_or("");
    settings.versionPattern = table.Pattern("version_pattern", true).value_or("");
    settings.version = table.Pattern("version").value_or("");
    // A version with nothing to find it in is a mistake, though each of the two keys alone is
    // optional.
    if (table.Has("version") && !table.Has("version_pattern")) {
        table.Mistake("version", "needs a version_pattern to find the version in the information text");
    }
}

void ReadFirmware(PlanTable& table, PlanStep& step, const std::string& folder) {
    FirmwareSettings& settings = step.firmware;
    settings.versionPattern = table.Pattern("version_pattern", true).value_or("");
    settings.version = table.Word("version", Need::Required).value_or("");
    const std::optional<std::string> file = table.Word("file", Need::Required);
    const std::optional<std::string> sha256 = PinnedHash(table, Need::Required);
    settings.file = file ? ResolvePlanPath(folder, *file) : "";
    settings.sha256 = sha256.value_or("");
    // The file is hashed only when both the file and a valid pin were read, so a missing or bad
    // pin causes no second mistake about the file.
    if (file && sha256) {
        CheckPinnedFile(table, settings.file, *sha256);
    }
}

// Every parameter name the operations layer knows, for the refusal of another.
std::string ParamNames() {
    std::string names;
    for (const ModuleParam& param : kModuleParams) {
        names += (names.empty() ? "" : ", ") + std::string(param.name);
    }
    return names;
}

// The keys of a table in the order the file gives them (the table itself keeps them sorted).
std::vector<std::string> KeysInFileOrder(const toml::table& table) {
    // toml::table iterates in its own key order; sorting by each key's source position restores
    // file order, which matters because parameters are set in that order.
    std::vector<std::pair<toml::source_position, std::string>> keys;
    for (const auto& [key, node] : table) {
        keys.emplace_back(key.source().begin, std::string(key.str()));
    }
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (auto& key : keys) {
        names.push_back(std::move(key.second));
    }
    return names;
}

// The parameters in the order the file gives them, each named and valued as the operations layer takes it.
void ReadParameters(PlanTable& table, PlanStep& step, const std::string&) {
    const toml::table* set = table.Table("set", Need::Required);
    if (set == nullptr) {
        return;
    }
    // An empty set is a mistake, and the loop below then finds nothing more.
    if (set->empty()) {
        table.Mistake("set", "sets no parameter");
    }
    PlanTable values = table.Nested("set", *set);
    std::vector<const ModuleParam*> named;  // by a name or by a number
    for (const std::string& name : KeysInFileOrder(*set)) {
        const ModuleParam* param = FindModuleParam(name);
        if (param == nullptr) {
            values.Mistake(name, "not a parameter: give " + ParamNames());
            continue;
        }
        // Compared by the ModuleParam found rather than by key text, so two different keys that
        // resolve to one parameter count as set twice.
        if (std::find(named.begin(), named.end(), param) != named.end()) {
            values.Mistake(name, std::string(param->name) + " is set twice");
            continue;
        }
        named.push_back(param);
        const std::optional<int64_t> value = values.Integer(name);
        // A missing or refused integer was already reported by Integer, so the parameter is just
        // left out.
        if (!value) {
            continue;
        }
        if (const std::optional<std::string> refusal = ParamValueRefusal(*param, *value)) {
            values.Mistake(name, *refusal);
            continue;
        }
        // The stored name is the parameter's own, not the key as written.
        step.parameters.push_back({param->name, static_cast<uint32_t>(*value)});
    }
}

void ReadSerialNumber(PlanTable& table, PlanStep& step, const std::string&) {
    SerialNumberSettings& settings = step.serialNumber;
    std::optional<SerialPattern> parsed;
    if (const std::optional<std::string> pattern = table.Word("pattern", Need::Required)) {
        std::string error;
        parsed = ParseSerialPattern(*pattern, &error);
        if (parsed) {
            settings.pattern = *pattern;
        } else {
            table.Mistake("pattern", "'" + *pattern + "' " + error);
        }
    }
    settings.counter = table.Word("counter").value_or("");
    // first must be 0 or more; when absent it defaults to 1.
    settings.first = table.IntegerIn("first", 0, std::numeric_limits<int64_t>::max()).value_or(1);
    // The pattern is checked against first only when it parsed, and a misfit is reported at
    // pattern.
    if (parsed) {
        if (const std::string misfit = SerialPatternMisfit(*parsed, settings.first); !misfit.empty()) {
            table.Mistake("pattern", "'" + settings.pattern + "': " + misfit);
        }
    }
}

uint32_t FingerWait(PlanTable& table) {
    // 1 to 600000 ms; absent gives 10000, the same default as ImageSettings and SmokeSettings.
    return static_cast<uint32_t>(table.IntegerIn("finger_wait_ms", 1, kLongestFingerWaitMs).value_or(10000));
}

void ReadImage(PlanTable& table, PlanStep& step, const std::string&) {
    ImageSettings& settings = step.image;
    // An absent range is open on both sides, so Limits::Holds accepts any value.
    settings.meanGrey = table.Range("mean_grey", 0, 255).value_or(Limits{});
    settings.greySpread = table.Range("grey_spread", 0, 255).value_or(Limits{});
    settings.coverage = table.Range("coverage", 0, 1).value_or(Limits{});
    settings.fingerWaitMs = FingerWait(table);
}

void ReadSmoke(PlanTable& table, PlanStep& step, const std::string&) {
    // Any module of either edition holds the IDs up to its highest capacity.
    const int highest = std::max(CURRENT_CAPACITY_LIST.Highest(), EARLIER_CAPACITY_LIST.Highest());
    // The bound is the larger of the two lists' highest, and UserIdRangeText names that bound in
    // the refusal.
    step.smoke.id = static_cast<int>(
        table.IntegerIn("id", 1, highest, Need::Required, UserIdRangeText(highest)).value_or(0));
    step.smoke.fingerWaitMs = FingerWait(table);
}

void ReadRestore(PlanTable& table, PlanStep& step, const std::string& folder) {
    RestoreSettings& settings = step.restore;
    const std::optional<std::string> file = table.Word("file", Need::Required);
    const std::optional<std::string> sha256 = PinnedHash(table, Need::Optional);
    settings.clean = table.Flag("clean").value_or(true);
    settings.file = file ? ResolvePlanPath(folder, *file) : "";
    settings.sha256 = sha256.value_or("");
    // Three cases: a valid pin hashes the file; no sha256 key only reads the file through; a
    // sha256 key that was refused checks nothing more, since its mistake already refuses the plan.
    if (file && sha256) {
        CheckPinnedFile(table, settings.file, *sha256);
    } else if (file && !table.Has("sha256")) {
        CheckReadableFile(table, settings.file);
    }
}

// Kinds without settings.
void ReadNothing(PlanTable&, PlanStep&, const std::string&) {}

SettingsReader ReaderOf(StepKind kind) {
    switch (kind) {
        case StepKind::DeviceInfo:
            return ReadDeviceInfo;
        case StepKind::Firmware:
            return ReadFirmware;
        case StepKind::Parameters:
            return ReadParameters;
        case StepKind::SerialNumber:
            return ReadSerialNumber;
        case StepKind::Image:
            return ReadImage;
        case StepKind::Smoke:
            return ReadSmoke;
        case StepKind::Restore:
            return ReadRestore;
        case StepKind::AdjustSensor:
        case StepKind::EmptyDatabase:
        case StepKind::Standby:
            break;
    }
    // Kinds without settings get ReadNothing, so any key beyond the common ones is then refused.
    return ReadNothing;
}

// Every kind's name, for the refusal of another.
std::vector<std::string> KindNames() {
    std::vector<std::string> names;
    // Counts through the enum from 0 to Standby, its last value; this relies on the enumerators
    // taking 0 upward in order, as the declaration without explicit values gives them.
    for (int kind = 0; kind <= static_cast<int>(StepKind::Standby); ++kind) {
        names.emplace_back(StepKindName(static_cast<StepKind>(kind)));
    }
    return names;
}

std::optional<StepKind> ReadKind(PlanTable& table) {
    const std::optional<std::string> name = table.Text("kind", Need::Required);
    if (!name) {
        return std::nullopt;
    }
    const std::optional<StepKind> kind = StepKindOfName(*name);
    if (!kind) {
        const std::vector<std::string> names = KindNames();
        const std::string nearest = NearestName(*name, names);
        std::string all;
        for (const std::string& known : names) {
            all += (all.empty() ? "" : ", ") + known;
        }
        // A near name is offered alone; when NearestName finds none, the whole list is given.
        table.Mistake("kind",
                      "unknown kind '" + *name + "'" +
                          (nearest.empty() ? "; give one of " + all : " (did you mean " + nearest + "?)"));
    }
    return kind;
}

}  // namespace

PlanStep ReadPlanStep(const toml::table& table, int number, const std::string& folder,
                      PlanMistakes& mistakes) {
    PlanTable reader(table, "step " + std::to_string(number), mistakes);
    PlanStep step;
    step.line = reader.Line();
    const std::optional<StepKind> kind = ReadKind(reader);
    if (kind) {
        step.kind = *kind;
        // Mistakes from here on name the kind too, as "step 3 (image)".
        reader.SetContext(reader.Context() + " (" + StepKindName(*kind) + ")");
    }
    // An absent or refused name falls back to the kind's name, or to empty when the kind is
    // unknown.
    step.name = reader.Word("name").value_or(kind ? StepKindName(*kind) : "");
    if (const std::optional<std::string> onFail = reader.Text("on_fail")) {
        if (*onFail != "stop" && *onFail != "continue") {
            reader.Mistake("on_fail", "'" + *onFail + "' is neither stop nor continue");
        }
        // Any value other than "continue", including a refused one, leaves the step stopping the
        // run on failure.
        step.continueOnFail = *onFail == "continue";
    }
    // Without a kind, the step's other keys cannot be told from mistakes.
    if (kind) {
        // The reader fills only the settings field of this kind; the other settings fields of the
        // step keep their defaults.
        ReaderOf (*kind)(reader, step, folder);
        reader.RefuseOtherKeys();
    }
    return step;
}
