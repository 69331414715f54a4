#pragma once
#include "operations/Outcome.h"

// An operation's own outcome (a struct deriving from Outcome) takes the kind, result and text of how it
// ended; its own values stay as they are.
template <typename T>
T& Conclude(T& outcome, const Outcome& end) {
    static_cast<Outcome&>(outcome) = end;
    return outcome;
}

// A new outcome of the operation's own type that ended as `end`.
template <typename T>
T Concluded(const Outcome& end) {
    T outcome;
    Conclude(outcome, end);
    return outcome;
}
