#pragma once
#include <string>

// How an operation ended.
enum class OutcomeKind {
    Succeeded,  // done; the text says what came of it
    Refused,    // the module answered with a failure: result holds its code
    Declined,   // the operation's own check said no ("Template is already exist"): nothing was changed
    Stopped,    // the user asked to stop
    LinkFailed  // an exchange failed: result holds COMM_FAILED
};

// The end of an operation: its kind, the result of the exchange that decided it, and the text the window
// shows in its result box (it may hold "\r\n"). Each operation's own outcome adds its values.
struct Outcome {
    OutcomeKind kind = OutcomeKind::Succeeded;
    int result = 0;
    std::string text;

    bool Ok() const { return kind == OutcomeKind::Succeeded; }
};

// The outcome of what a device-link method returned: successText for 0, the result's own text otherwise.
Outcome ResultOutcome(int result, const std::string& successText);
Outcome DeclinedOutcome(const std::string& text);
Outcome StoppedOutcome(const std::string& text);
// A failed exchange with the text the operation gives it ("Error Connection" in places).
Outcome LinkFailedOutcome(const std::string& text);
