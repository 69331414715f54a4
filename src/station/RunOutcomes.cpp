/*
 * Converts step and run outcomes to lower-case names and back. A name's index in its table is the
 * enum's value, so each table must follow its enum's declared order.
 */
#include "station/RunRecord.h"

namespace {

constexpr const char* kStepOutcomeNames[] = {"pass", "fail", "error", "skipped"};
constexpr const char* kRunOutcomeNames[] = {"pass", "fail", "error", "aborted"};

}  // namespace

const char* StepOutcomeName(StepOutcome outcome) {
    return kStepOutcomeNames[static_cast<int>(outcome)];
}

const char* RunOutcomeName(RunOutcome outcome) {
    return kRunOutcomeNames[static_cast<int>(outcome)];
}

std::optional<StepOutcome> StepOutcomeOfName(const std::string& name) {
    // The bound 4 is the table's length. A name in another case, such as "PASS", gives nullopt.
    for (int i = 0; i < 4; ++i) {
        if (name == kStepOutcomeNames[i]) {
            return static_cast<StepOutcome>(i);
        }
    }
    return std::nullopt;
}

std::optional<RunOutcome> RunOutcomeOfName(const std::string& name) {
    for (int i = 0; i < 4; ++i) {
        if (name == kRunOutcomeNames[i]) {
            return static_cast<RunOutcome>(i);
        }
    }
    return std::nullopt;
}
