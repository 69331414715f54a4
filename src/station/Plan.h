#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A station's plan: how to reach each module and the ordered steps to run on it, with their settings and
// limits. Read from a TOML file (station/PlanFile.h); shared read-only by every run.

enum class StepKind {
    DeviceInfo,     // the information text and the firmware version against patterns
    Firmware,       // an upgrade from a pinned file when the module's version is not the plan's
    Parameters,     // parameters set, then read back
    SerialNumber,   // a serial number from a pattern and a counter kept by the records
    AdjustSensor,   // the sensor's adjustment
    Image,          // a finger image captured and measured
    Smoke,          // enroll, verify and delete at one ID
    Restore,        // a backup file (a site's templates) restored
    EmptyDatabase,  // every template deleted
    Standby         // the module put in standby
};

// The name a plan file gives the kind ("device-info"), and back; nothing for an unknown name.
const char* StepKindName(StepKind kind);
std::optional<StepKind> StepKindOfName(const std::string& name);

// Inclusive limits of a measured number; either side may be open.
struct Limits {
    std::optional<double> low;
    std::optional<double> high;

    bool Holds(double value) const { return (!low || value >= *low) && (!high || value <= *high); }
};

struct DeviceInfoSettings {
    std::string infoPattern;     // ECMAScript regex the whole information text must contain; empty: any
    std::string versionPattern;  // regex whose first group is the firmware version within the text
    std::string version;         // regex the version must match; empty: any
};

struct FirmwareSettings {
    std::string versionPattern;  // as in DeviceInfoSettings
    std::string version;         // the released version: no upgrade when the module reports it
    std::string file;            // the firmware file, relative to the plan's folder unless absolute
    std::string sha256;          // 64 lower-case hex digits the file must hash to
};

struct ParameterSetting {
    std::string name;  // as whorlix-cli knows it ("security-level")
    uint32_t value = 0;
};

struct SerialNumberSettings {
    // Literal text with one "{counter}" or "{counter:0N}" (zero-padded to N digits) in it.
    std::string pattern;
    std::string counter;  // the records' counter it draws from; the plan's name when not given
    int64_t first = 1;    // the counter's first value, when the records hold none yet
};

struct ImageSettings {
    Limits meanGrey;    // mean grey level, 0 to 255
    Limits greySpread;  // standard deviation of the grey levels
    Limits coverage;    // share of the sensor the finger covers, 0 to 1
    uint32_t fingerWaitMs = 10000;
};

struct SmokeSettings {
    int id = 0;  // the ID enrolled at, verified and deleted again
    uint32_t fingerWaitMs = 10000;
};

struct RestoreSettings {
    std::string file;    // relative to the plan's folder unless absolute
    std::string sha256;  // empty: not pinned
    bool clean = true;   // empty the database first
};

struct PlanStep {
    StepKind kind = StepKind::DeviceInfo;
    std::string name;             // the plan's, else the kind's name
    bool continueOnFail = false;  // a failed step lets the run go on; an error always ends it
    int line = 0;                 // where the step begins in the plan file

    DeviceInfoSettings deviceInfo;
    FirmwareSettings firmware;
    std::vector<ParameterSetting> parameters;
    SerialNumberSettings serialNumber;
    ImageSettings image;
    SmokeSettings smoke;
    RestoreSettings restore;
};

struct PlanLink {
    bool usb = false;
    uint32_t baud = 57600;
    uint8_t deviceId = 1;
    uint32_t password = 0;
};

// [capture]: one pcapng file per run, "<folder>/<run id>.pcapng", of what crossed the module's link.
struct CaptureSettings {
    bool enabled = false;   // the plan has a [capture] table
    std::string folder;     // resolved against the plan's folder
    bool leaveOut = false;  // private: templates and images written as zeros
};

struct Plan {
    std::string name;
    std::string path;    // the file it was read from
    std::string sha256;  // of the file's bytes
    PlanLink link;
    CaptureSettings capture;
    std::vector<PlanStep> steps;
};

// A mistake in a plan file: where and what.
struct PlanError {
    std::string file;
    int line = 0;  // 0 when the mistake has no line
    std::string message;

    // "plan.toml:12: step 3 (image): mean_grey: min 200 is above max 100"
    std::string Text() const;
};

struct PlanLoad {
    std::optional<Plan> plan;       // set when there was no mistake
    std::vector<PlanError> errors;  // every mistake found, in file order
};
