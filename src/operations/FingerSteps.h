#pragma once
#include <optional>
#include <string>

#include "operations/Cancel.h"
#include "operations/OperationSink.h"
#include "operations/Outcome.h"

class CCommunication;

// Steps that the finger operations share.

// Waits for a finger: nothing once one is captured, otherwise the outcome of the stop (cancelText) or of the
// failed exchange (failText).
std::optional<Outcome> AwaitFinger(CCommunication& link, const CancelToken& cancel,
                                   const std::string& cancelText, const std::string& failText);

// A finger was captured: tells the user to lift it and lets the front end bring the image up. Nothing, or
// the outcome of the front end's failure.
std::optional<Outcome> ReleaseAfterCapture(OperationSink& sink);

// Switches the sensor off at the end of an operation; after a stop too, when the answer is waited for a
// moment only.
void SwitchSensorOff(CCommunication& link);

// The window's text of a successful match: template ID, learn result and match time.
std::string MatchSuccessText(int id, int learn, int matchMs);
