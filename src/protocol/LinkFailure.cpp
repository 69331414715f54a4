#include "protocol/LinkFailure.h"

#include <utility>

LinkFailure MakeLinkFailure(LinkFailureKind kind, int32_t systemError, std::string reason) {
    LinkFailure failure;
    failure.kind = kind;
    failure.systemError = systemError;
    failure.reason = std::move(reason);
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
    }
    return "failure";
}
