/*
 * Builds link failures that carry only a kind and the system's reason, and names each kind in a
 * few words.
 */
#include "protocol/LinkFailure.h"

#include "protocol/OpenFailureText.h"

LinkFailure MakeLinkFailure(LinkFailureKind kind, int32_t systemError) {
    LinkFailure failure;
    failure.kind = kind;
    failure.systemError = systemError;
    // Without a system number the reason stays empty. Hint, text and line are never filled here,
    // so no message box follows from these failures.
    if (systemError != 0) {
        failure.reason = SerialErrorText(systemError);
    }
    return failure;
}

const char* LinkFailureKindName(LinkFailureKind kind) {
    switch (kind) {
        case LinkFailureKind::None:
            return "no failure";
        case LinkFailureKind::PortNotOpened:
            return "port not opened";
        case LinkFailureKind::ModuleNotFound:
            return "module not found";
        case LinkFailureKind::SendFailed:
            return "send failed";
        case LinkFailureKind::NoAnswer:
            return "no answer";
        case LinkFailureKind::BadAnswer:
            return "bad answer";
        case LinkFailureKind::FrameRefused:
            return "packet does not fit";
        case LinkFailureKind::Stopped:
            return "stopped";
    }
    // Reached only by a value outside the listed kinds, such as one cast from a number.
    return "failure";
}
