/*
 * Matches fingers against the module's templates. Verify, Identify and VerifyWithTemplate wrap
 * step functions and switch the sensor off once those return. IdentifyTemplate and IdentifyImage
 * fill RAM buffer 0 from the PC and use no sensor. Live steps share TakeFinger, and the identify
 * paths end in IdentifyRamBuffer. Timing starts from a GetTickCount reading just before the
 * template is made or sent, so the wait for a finger is never counted.
 */
#include "operations/Match.h"

#include "operations/Conclude.h"
#include "operations/FingerSteps.h"
#include "operations/FingerWait.h"
#include "operations/Texts.h"
#include "platform/Ticks.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/ResultText.h"

namespace {

// The identify of RAM buffer 0 over every ID, timed from t0: the success text, or the result's text
// followed by the match time.
MatchOutcome IdentifyRamBuffer(CCommunication& link, uint32_t t0) {
    MatchOutcome outcome;
    // The ID range passed runs from 1 to link.m_nFpCount, so that count bounds which IDs are
    // searched.
    const int result = link.Identify(0, 1, link.m_nFpCount, &outcome.id, &outcome.learn);
    outcome.matchMs = ElapsedMs(t0, GetTickCount());
    Conclude(outcome, ResultOutcome(result, MatchSuccessText(outcome.id, outcome.learn, outcome.matchMs)));
    // compared is set even on a nonzero result, because the module did answer, for example that
    // nothing matched.
    outcome.compared = true;
    if (result != 0) {
        // On failure the match time is appended to the result's text; on success MatchSuccessText
        // already carries it.
        outcome.text += "\r\nMatch Time : " + std::to_string(outcome.matchMs) + "ms";
    }
    return outcome;
}

// After the step that filled RAM buffer 0: its failure, or the identify of the buffer.
MatchOutcome IdentifyIfMade(CCommunication& link, int result, uint32_t t0) {
    if (result != 0) {
        return Concluded<MatchOutcome>(ResultOutcome(result, ""));
    }
    return IdentifyRamBuffer(link, t0);
}

// The prompt of a match, the wait for a finger and the word to lift it: nothing once it was captured.
std::optional<Outcome> TakeFinger(CCommunication& link, OperationSink& sink, const CancelToken& cancel) {
    sink.Prompt(texts::MATCH_PROMPT);
    if (auto end = AwaitFinger(link, cancel, texts::MATCH_CANCELED, LinkResultText(COMM_FAILED))) {
        return end;
    }
    return ReleaseAfterCapture(sink);
}

MatchOutcome VerifySteps(CCommunication& link, int id, OperationSink& sink, const CancelToken& cancel) {
    int status = 0;
    // The ID is checked before the sensor is switched on, so an empty ID or a failed query costs
    // no capture.
    int result = link.GetStatus(id, &status);
    if (result != 0) {
        return Concluded<MatchOutcome>(ResultOutcome(result, ""));
    }
    // Status 0 means the ID holds no template.
    if (status == 0) {
        return Concluded<MatchOutcome>(DeclinedOutcome(texts::TEMPLATE_EMPTY));
    }
    link.SwitchSensor(1);
    if (auto end = TakeFinger(link, sink, cancel)) {
        return Concluded<MatchOutcome>(*end);
    }
    // t0 is taken after the capture, so matchMs covers making the template and the verify.
    const uint32_t t0 = GetTickCount();
    result = link.Generate(0);
    if (result != 0) {
        return Concluded<MatchOutcome>(ResultOutcome(result, ""));
    }
    MatchOutcome outcome;
    result = link.Verify(id, 0, &outcome.learn);
    outcome.matchMs = ElapsedMs(t0, GetTickCount());
    outcome.id = id;
    Conclude(outcome, ResultOutcome(result, MatchSuccessText(id, outcome.learn, outcome.matchMs)));
    outcome.compared = true;
    return outcome;
}

// One finger of identify: the prompt, the wait, the template and its identify.
MatchOutcome IdentifyFinger(CCommunication& link, OperationSink& sink, const CancelToken& cancel) {
    if (auto end = TakeFinger(link, sink, cancel)) {
        return Concluded<MatchOutcome>(*end);
    }
    const uint32_t t0 = GetTickCount();
    const int generated = link.Generate(0);
    if (generated != 0) {
        MatchOutcome outcome = Concluded<MatchOutcome>(ResultOutcome(generated, ""));
        // Only a refused template, such as one from a poor capture, is retried; a link failure
        // ends continuous identify.
        outcome.retry = outcome.kind == OutcomeKind::Refused;
        return outcome;
    }
    return IdentifyRamBuffer(link, t0);
}

MatchOutcome IdentifySteps(CCommunication& link, bool continuous, OperationSink& sink,
                           const CancelToken& cancel,
                           const std::function<bool(const MatchOutcome&)>& onCycle) {
    for (;;) {
        MatchOutcome cycle = IdentifyFinger(link, sink, cancel);
        // A single identify returns after one cycle. Continuous identify ends on a cycle that
        // neither compared nor is to be retried, such as a stop or a link failure.
        if (!continuous || !(cycle.compared || cycle.retry)) {
            return cycle;
        }
        // Without onCycle the loop only ends through a cycle like that.
        if (onCycle && !onCycle(cycle)) {
            return cycle;
        }
        if (cycle.retry) {
            // The pause follows only a capture the module made no template of.
            Sleep(BAD_CAPTURE_PAUSE_MS);
        }
    }
}

Outcome VerifyWithTemplateSteps(CCommunication& link, const uint8_t* templateBytes, OperationSink& sink,
                                const CancelToken& cancel) {
    // The template is sent before the sensor is switched on, so a refused template costs no
    // capture.
    int result = link.DownTemplate(0, templateBytes);
    if (result != 0) {
        return ResultOutcome(result, "");
    }
    link.SwitchSensor(1);
    sink.Prompt(texts::MATCH_PROMPT);
    if (auto end = AwaitFinger(link, cancel, texts::DOWN_TEMPLATE_CANCELED, LinkResultText(COMM_FAILED))) {
        return *end;
    }
    sink.Prompt(texts::RELEASE);
    // The capture goes into buffer 1, so the sent template in buffer 0 stays for the match.
    result = link.Generate(1);
    if (result != 0) {
        return ResultOutcome(result, "");
    }
    uint8_t value = 0;
    // Only Match's result decides the outcome; value is not read.
    return ResultOutcome(link.Match(0, 1, &value), texts::VERIFY_SUCCESS);
}

}  // namespace

MatchOutcome Verify(CCommunication& link, int id, OperationSink& sink, const CancelToken& cancel) {
    MatchOutcome outcome = VerifySteps(link, id, sink, cancel);
    SwitchSensorOff(link);
    return outcome;
}

MatchOutcome Identify(CCommunication& link, bool continuous, OperationSink& sink, const CancelToken& cancel,
                      const std::function<bool(const MatchOutcome&)>& onCycle) {
    // The sensor is switched on once for every cycle of a continuous identify.
    link.SwitchSensor(1);
    MatchOutcome outcome = IdentifySteps(link, continuous, sink, cancel, onCycle);
    SwitchSensorOff(link);
    return outcome;
}

Outcome VerifyWithTemplate(CCommunication& link, const uint8_t* templateBytes, OperationSink& sink,
                           const CancelToken& cancel) {
    Outcome outcome = VerifyWithTemplateSteps(link, templateBytes, sink, cancel);
    SwitchSensorOff(link);
    return outcome;
}

MatchOutcome IdentifyTemplate(CCommunication& link, const uint8_t* templateBytes) {
    const uint32_t t0 = GetTickCount();
    // t0 is taken before the download, so matchMs includes the template's transfer.
    return IdentifyIfMade(link, link.DownTemplate(0, templateBytes), t0);
}

MatchOutcome IdentifyImage(CCommunication& link, const uint8_t* pixels, int width, int height,
                           OperationSink& sink, const CancelToken& cancel) {
    sink.Prompt(texts::DOWNLOADING_IMAGE);
    const int result = link.DownImage(pixels, width, height);
    // The stop is checked before the result, so a transfer cut short by it shows as Stopped.
    if (cancel.Requested()) {
        return Concluded<MatchOutcome>(StoppedOutcome(""));
    }
    if (result != 0) {
        return Concluded<MatchOutcome>(ResultOutcome(result, ""));
    }
    const uint32_t t0 = GetTickCount();
    // t0 is taken after the image's transfer, so only making the template and identifying it are
    // timed.
    return IdentifyIfMade(link, link.Generate(0), t0);
}

PressOutcome IsFingerPressed(CCommunication& link) {
    link.SwitchSensor(1);
    Sleep(SENSOR_SETTLE_MS);
    uint8_t pressed = 0;
    const int result = link.IsPressFinger(&pressed);
    // The sensor is switched off before the result is looked at, so it goes off on every path.
    SwitchSensorOff(link);
    PressOutcome outcome;
    // pressed stays 0 when the query fails, so a failure reports no finger.
    outcome.pressed = pressed != 0;
    const char* word = outcome.pressed ? texts::FINGER_DETECTED : texts::FINGER_NOT_DETECTED;
    Conclude(outcome, ResultOutcome(result, std::string(texts::SUCCESS) + "\r\n" + word));
    return outcome;
}
