// SPDX-License-Identifier: Apache-2.0
#include "lib/ModuleState.h"

#include "protocol/LinkFailure.h"
#include "protocol/StopCleanup.h"

namespace libwhorlix {

using whorlix::ErrorKind;

// Drops each carriage return that directly precedes a line feed, so "a\r\nb" becomes "a\nb"; a
// lone "\r", or one at the very end, stays.
std::string PlainText(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        plain += text[i];
    }
    return plain;
}

// Every error built here passes its text through PlainText, so its lines end in "\n" alone.
Error MakeError(ErrorKind kind, int code, const std::string& text) {
    return Error{kind, code, PlainText(text)};
}

// The interrupt check is asked only while the stop is not yet raised. A true answer raises both
// the stop and the link's stop flag through Cancel, so later calls see the stop without asking
// again.
bool StopRequested(ModuleState& state) {
    if (state.interruptCheck && !state.stop.Raised() && state.interruptCheck()) {
        state.Cancel();
    }
    return state.stop.Raised();
}

Error ErrorOf(const ModuleState& state, const Outcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Succeeded:
            break;
        case OutcomeKind::Refused:
            return MakeError(ErrorKind::Refused, outcome.result, outcome.text);
        case OutcomeKind::Declined:
            return MakeError(ErrorKind::Declined, outcome.result, outcome.text);
        case OutcomeKind::Stopped:
            // A stop that carries no text of its own gets the text "stopped".
            return MakeError(ErrorKind::Stopped, 0, outcome.text.empty() ? "stopped" : outcome.text);
        case OutcomeKind::LinkFailed:
            break;
    }
    // Succeeded and LinkFailed both fall through to here. A link failure that came from a stop is
    // reported as Stopped, not as LinkFailed.
    if (state.stop.Raised() || state.link.LastFailure().kind == LinkFailureKind::Stopped) {
        return MakeError(ErrorKind::Stopped, 0, "stopped");
    }
    const LinkFailure& failure = state.link.LastFailure();
    std::string text = outcome.text;
    // The failure's reason is appended after ": ". For example, outcome text "read failed" with
    // reason "timeout" gives "read failed: timeout".
    if (!failure.reason.empty()) {
        text += (text.empty() ? "" : ": ") + failure.reason;
    }
    if (text.empty()) {
        text = failure.text.empty() ? "the module does not answer" : failure.text;
    }
    return MakeError(ErrorKind::LinkFailed, outcome.result, text);
}

// try_to_lock makes a second operation fail at once as Busy instead of waiting for the first one
// to finish.
Running::Running(ModuleState& state) : m_state(state), m_lock(state.busy, std::try_to_lock) {
    if (!m_lock.owns_lock()) {
        m_refusal = MakeError(ErrorKind::Busy, 0, "another operation is running on the module");
    } else if (!m_state.open) {
        m_refusal = MakeError(ErrorKind::NotOpen, 0, "the module is closed");
    }
}

// A refused Running holds no lock, so it leaves the stop alone; the stop belongs to the operation
// that holds the lock.
Running::~Running() {
    if (!m_lock.owns_lock()) {
        return;
    }
    if (m_state.open && m_state.stop.Raised()) {
        // Whatever the operation was doing, the sensor goes off.
        const StopCleanup afterStop(m_state.link);
        m_state.link.SwitchSensor(0);
    }
    // Both the event and the flag are cleared, because a stop left raised would end the next
    // operation at once.
    m_state.stop.Clear();
    m_state.stopFlag = 0;
}

}  // namespace libwhorlix
