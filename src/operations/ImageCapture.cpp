/*
 * Captures one finger image. CaptureFingerImage runs CaptureSteps and then always switches the
 * sensor off. CaptureSteps switches the sensor on, waits SENSOR_SETTLE_MS and waits for a finger.
 * It then uploads the image as Full or Quarter into the outcome.
 */
#include "operations/ImageCapture.h"

#include "operations/Conclude.h"
#include "operations/FingerSteps.h"
#include "operations/FingerWait.h"
#include "operations/Texts.h"
#include "platform/Ticks.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/ResultText.h"

namespace {

ImageOutcome CaptureSteps(CCommunication& link, uint8_t type, OperationSink& sink,
                          const CancelToken& cancel) {
    ImageOutcome outcome;
    link.SwitchSensor(1);
    sink.Prompt(texts::MATCH_PROMPT);
    // The sensor needs this settle time before its first poll can tell whether a finger is there.
    Sleep(SENSOR_SETTLE_MS);
    if (auto end = AwaitFinger(link, cancel, texts::MATCH_CANCELED, LinkResultText(COMM_FAILED))) {
        Conclude(outcome, *end);
        return outcome;
    }
    sink.Prompt(texts::UPLOADING_FINGER_IMAGE);
    // A legacy module over USB is always asked for a Full image, whatever type the caller chose.
    const bool fullOnly = link.IsLegacy() && link.IsUsb();
    const int result = UploadFingerImage(link, fullOnly ? IMAGE_TYPE_FULL : type, outcome.image);
    // The outcome's image is only whole when the upload returned 0.
    Conclude(outcome, ResultOutcome(result, texts::FINGER_IMAGE_UPLOADED));
    return outcome;
}

}  // namespace

ImageOutcome CaptureFingerImage(CCommunication& link, uint8_t type, OperationSink& sink,
                                const CancelToken& cancel) {
    ImageOutcome outcome = CaptureSteps(link, type, sink, cancel);
    SwitchSensorOff(link);
    return outcome;
}
