/*
 * Holds the steps that the finger operations share. AwaitFinger turns WaitForFinger's result into
 * an optional Outcome. ReleaseAfterCapture prompts the user to lift the finger and hands the
 * capture to the sink. SwitchSensorOff ends each operation, and MatchSuccessText builds the
 * success text.
 */
#include "operations/FingerSteps.h"

#include "operations/FingerWait.h"
#include "operations/Texts.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/StopCleanup.h"

std::optional<Outcome> AwaitFinger(CCommunication& link, const CancelToken& cancel,
                                   const std::string& cancelText, const std::string& failText) {
    // The token is asked before every poll, through the lambda.
    switch (WaitForFinger(link, [&cancel] { return cancel.Requested(); })) {
        case FingerWait::Captured:
            return std::nullopt;
        case FingerWait::Stopped:
            return StoppedOutcome(cancelText);
        case FingerWait::LinkFailed:
            break;
    }
    return LinkFailedOutcome(failText);
}

std::optional<Outcome> ReleaseAfterCapture(OperationSink& sink) {
    sink.Prompt(texts::RELEASE);
    const int result = sink.Captured();
    // A nonzero result from the front end ends the operation with that result.
    if (result != 0) {
        return ResultOutcome(result, "");
    }
    return std::nullopt;
}

void SwitchSensorOff(CCommunication& link) {
    // The guard lives only for the switch-off call and ends as the function returns.
    const StopCleanup afterStop(link);
    link.SwitchSensor(0);
}

std::string MatchSuccessText(int id, int learn, int matchMs) {
    return std::string(texts::SUCCESS) + "\r\nTemplate No : " + std::to_string(id) +
           ", Learn Result : " + std::to_string(learn) + "\r\nMatch Time : " + std::to_string(matchMs) + "ms";
}
