/*
 * Maps step kinds to the names plans use, and names back to kinds, through one table searched from
 * the top. It also formats a plan error with the file and line it came from.
 */
#include <iterator>

#include "station/Plan.h"

namespace {

const struct {
    StepKind kind;
    const char* name;
} kStepKinds[] = {
    {StepKind::DeviceInfo, "device-info"},
    {StepKind::Firmware, "firmware"},
    {StepKind::Parameters, "parameters"},
    {StepKind::SerialNumber, "serial-number"},
    {StepKind::AdjustSensor, "adjust-sensor"},
    {StepKind::Image, "image"},
    {StepKind::Smoke, "smoke"},
    {StepKind::Restore, "restore"},
    {StepKind::EmptyDatabase, "empty-database"},
    {StepKind::Standby, "standby"},
};

}  // namespace

// A kind missing from the table yields an empty name.
const char* StepKindName(StepKind kind) {
    for (const auto& entry : kStepKinds) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return "";
}

// The match is exact and case-sensitive. Any other name gives nothing.
std::optional<StepKind> StepKindOfName(const std::string& name) {
    for (const auto& entry : kStepKinds) {
        if (name == entry.name) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

std::string PlanError::Text() const {
    // A line of 0 or less means the error has no line, and it prints as "file: message".
    return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}
