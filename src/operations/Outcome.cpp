/*
 * Turns what the device link returned into an Outcome, and builds the outcomes that come from the
 * operation itself.
 */
#include "operations/Outcome.h"

#include "protocol/Commands.h"
#include "protocol/ResultText.h"

Outcome ResultOutcome(int result, const std::string& successText) {
    if (result == 0) {
        return {OutcomeKind::Succeeded, 0, successText};
    }
    // COMM_FAILED is the one code taken as a failed exchange. Every other nonzero code is the
    // module's refusal and gets its text from LinkResultText.
    const OutcomeKind kind = result == COMM_FAILED ? OutcomeKind::LinkFailed : OutcomeKind::Refused;
    return {kind, result, LinkResultText(result)};
}

Outcome DeclinedOutcome(const std::string& text) {
    return {OutcomeKind::Declined, 0, text};
}

Outcome StoppedOutcome(const std::string& text) {
    return {OutcomeKind::Stopped, 0, text};
}

Outcome LinkFailedOutcome(const std::string& text) {
    return {OutcomeKind::LinkFailed, COMM_FAILED, text};
}
