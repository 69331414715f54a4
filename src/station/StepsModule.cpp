// The steps about the module itself: its information and firmware, its parameters, its serial number.
#include "operations/Device.h"
#include "operations/Firmware.h"
#include "operations/Params.h"
#include "station/PatternMatch.h"
#include "station/RecordStore.h"
#include "station/SerialPattern.h"
#include "station/Sha256.h"
#include "station/Steps.h"
#include "store/FirmwareFile.h"

namespace {

// Where a firmware step finds the version when its plan names no pattern: "V2.90" in "FW V2.90 (SIM)".
constexpr char DEFAULT_VERSION_PATTERN[] = "[Vv]([0-9]+(?:\\.[0-9]+)*)";

// The module's information text, kept in the run's record; nothing, with the step ended, when it cannot be
// read.
std::optional<std::string> ReadInfo(StepContext& context, StepRecord& record) {
    const DeviceInfoOutcome info = ReadDeviceInfo(context.link);
    // The information is stored in the run's record before any pattern is checked, so it is kept
    // even when the step fails afterwards.
    if (!TakeOutcome(record, info)) {
        return std::nullopt;
    }
    record.message.clear();
    context.run.deviceInfo = info.info;
    return info.info;
}

// The firmware version the pattern finds in the information text; nothing, with the step failed, when it
// finds none.
std::optional<std::string> VersionIn(const std::string& info, const std::string& pattern,
                                     StepRecord& record) {
    const std::optional<std::optional<std::string>> version = PatternGroup(info, pattern);
    // Both an empty outer and an empty inner result of PatternGroup count as no version; either
    // fails the step rather than erroring it, with the pattern named.
    if (!version || !*version) {
        FailStep(record, "no firmware version in the device information (" + pattern + ")");
        return std::nullopt;
    }
    return **version;
}

}  // namespace

void RunDeviceInfoStep(StepContext& context, const PlanStep& step, StepRecord& record) {
    const DeviceInfoSettings& settings = step.deviceInfo;
    const std::optional<std::string> info = ReadInfo(context, record);
    if (!info) {
        return;
    }
    MeasureText(record, "device_info", *info, settings.infoPattern);
    // Without a version pattern only the information text is checked. settings.version is passed
    // below as a pattern, so an empty one accepts any version found.
    if (settings.versionPattern.empty()) {
        return;
    }
    if (const std::optional<std::string> version = VersionIn(*info, settings.versionPattern, record)) {
        MeasureText(record, "firmware_version", *version, settings.version);
    }
}

void RunFirmwareStep(StepContext& context, const PlanStep& step, StepRecord& record) {
    const FirmwareSettings& settings = step.firmware;
    const std::optional<std::string> info = ReadInfo(context, record);
    if (!info) {
        return;
    }
    const std::string& pattern =
        settings.versionPattern.empty() ? DEFAULT_VERSION_PATTERN : settings.versionPattern;
    const std::optional<std::string> before = VersionIn(*info, pattern, record);
    if (!before) {
        return;
    }
    // Exact string equality, not a pattern: a plan asking for "2.9" against a module at "2.90"
    // goes on to upgrade.
    if (*before == settings.version) {
        MeasureText(record, "firmware_version", *before, "");
        record.message = "already at " + settings.version;
        return;
    }
    FirmwareImage image;
    // The file is read and hashed only when an upgrade is needed; a module already at the version
    // never touches it.
    if (ReadFirmwareFile(settings.file, image) != FirmwareFileStatus::Ok) {
        ErrorStep(record, "cannot read the firmware file " + settings.file);
        return;
    }
    // The bytes sent are the bytes checked: the file may have changed since the plan was read.
    const std::string hash = Sha256Hex(image.bytes.get(), image.length);
    if (hash != settings.sha256) {
        ErrorStep(record, "the firmware file " + settings.file + " has SHA-256 " + hash +
                              ", not the plan's " + settings.sha256);
        return;
    }
    // UpgradeFirmware takes the run's stop; a refusal, failed link or stop ends the step through
    // TakeOutcome.
    if (!TakeOutcome(record, UpgradeFirmware(context.link, image, context.cancel))) {
        return;
    }
    // The version recorded is the plan's; the information text is not read again after the
    // upgrade.
    MeasureText(record, "firmware_version", settings.version, "");
    record.message = "upgraded from " + *before + " to " + settings.version;
}

void RunParametersStep(StepContext& context, const PlanStep& step, StepRecord& record) {
    // Parameters go in plan order, each written and read back before the next; an unknown name or
    // a failed operation stops the loop, leaving the earlier ones written.
    for (const ParameterSetting& setting : step.parameters) {
        const ModuleParam* param = FindModuleParam(setting.name);
        if (param == nullptr) {
            ErrorStep(record, "no parameter " + setting.name);
            return;
        }
        // The port name lets WriteParam follow a new baud rate, as StepContext describes.
        if (!TakeOutcome(record, WriteParam(context.link, *param, setting.value, context.portName, true))) {
            return;
        }
        const ParamOutcome read = ReadParam(context.link, *param);
        if (!TakeOutcome(record, read)) {
            return;
        }
        const double wanted = setting.value;
        // Equal low and high limits pass only the exact value written: writing 3 and reading 3
        // passes, reading 2 fails the step, yet the loop goes on to the remaining parameters.
        MeasureNumber(record, param->jsonKey, read.value, "", Limits{wanted, wanted});
    }
    // Set only when every read-back matched, so a failed measurement's message stays.
    if (record.outcome == StepOutcome::Pass) {
        record.message = "set and read back";
    }
}

void RunSerialNumberStep(StepContext& context, const PlanStep& step, StepRecord& record) {
    const SerialNumberSettings& settings = step.serialNumber;
    std::string why;
    // The pattern is parsed and the records checked before a number is drawn.
    const std::optional<SerialPattern> pattern = ParseSerialPattern(settings.pattern, &why);
    if (!pattern) {
        ErrorStep(record, "serial-number pattern: " + why);
        return;
    }
    if (context.records == nullptr) {
        ErrorStep(record, "no records to draw the serial number from");
        return;
    }
    // With no counter named, the plan's name is the counter, so such plans keep separate
    // sequences.
    const std::string counter = settings.counter.empty() ? context.plan.name : settings.counter;
    const SerialDraw draw = context.records->DrawSerial(counter, settings.first);
    if (!draw.value) {
        ErrorStep(record, "cannot draw a serial number: " + draw.error);
        return;
    }
    // A counter past its pattern's width would make a serial number of another length than the line's.
    if (*draw.value > LargestSerialValue(*pattern)) {
        ErrorStep(record, "the counter " + counter + " has run past its pattern " + settings.pattern + ": " +
                              std::to_string(*draw.value) + " has more than " +
                              std::to_string(pattern->width) + " digits");
        return;
    }
    // The number is drawn before anything is written, so a later write or read-back failure still
    // comes after the draw.
    const std::string serial = FormatSerialNumber(*pattern, *draw.value);
    if (!TakeOutcome(record, WriteSerialNumber(context.link, serial))) {
        return;
    }
    const SerialNumberOutcome read = ReadSerialNumber(context.link);
    if (!TakeOutcome(record, read)) {
        return;
    }
    Measurement m;
    m.name = "serial_number";
    m.text = read.serialNumber;
    // The read-back must equal the written text exactly; the measurement is recorded either way so
    // the record shows what the module gave.
    m.passed = read.serialNumber == serial;
    record.measurements.push_back(m);
    if (!m.passed) {
        FailStep(record, "the module read back \"" + read.serialNumber + "\", not \"" + serial + "\"");
        return;
    }
    // Only a serial number read back unchanged is kept in the run's record.
    context.run.moduleSerial = serial;
    record.message = serial;
}
