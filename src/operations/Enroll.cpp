/*
 * Enrolls a finger under an ID, from live sensor captures or from grey images sent from the PC,
 * and stores the result through StoreEnrolled. On the live path, Enroll runs EnrollSteps and then
 * switches the sensor off. EnrollSteps checks the ID with IdRefusesNewTemplate, switches the
 * sensor on and fills RAM buffers from 0 upward in CaptureTemplates. It merges the buffers when
 * there is more than one capture and then stores buffer 0. On the image path, TemplateFromImages
 * sends each image and makes its template into buffer i, with no ID check and no sensor.
 */
#include "operations/Enroll.h"

#include "operations/Conclude.h"
#include "operations/FingerSteps.h"
#include "operations/TemplateStore.h"
#include "operations/Texts.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

namespace {

// Stores RAM buffer 0 under the ID.
EnrollOutcome StoreEnrolled(CCommunication& link, int id) {
    // The success text names the ID that the template went to, as in "Template No : 7".
    const StoreOutcome stored = StoreRamBuffer(link, id);
    EnrollOutcome outcome;
    Conclude(outcome, ResultOutcome(stored.result,
                                    std::string(texts::SUCCESS) + "\r\nTemplate No : " + std::to_string(id)));
    // A duplicate keeps the kind that Conclude gave it, but its text names the ID that already
    // holds the finger, and that ID is copied into the outcome.
    if (stored.result == ERR_DUPLICATION_ID) {
        outcome.duplicateId = stored.duplicateId;
        outcome.text = DuplicationIdText(stored.duplicateId);
    }
    return outcome;
}

const char* CapturesLeftText(int left) {
    // Only 2 or 1 captures left have a prompt; none left gives null, so no prompt follows the last
    // capture. With captures = 3, the first good one leaves 2 and shows TWO_MORE.
    return left == 2 ? texts::TWO_MORE : (left == 1 ? texts::ONE_MORE : nullptr);
}

// The captures, each into its RAM buffer; one of bad quality is taken again into the same buffer.
std::optional<Outcome> CaptureTemplates(CCommunication& link, int captures, OperationSink& sink,
                                        const CancelToken& cancel) {
    // k only advances once a template is made, so a bad-quality capture is taken again into the
    // same buffer k.
    for (int k = 0; k < captures;) {
        if (auto end = AwaitFinger(link, cancel, texts::ENROLL_CANCELED, texts::ERROR_CONNECTION)) {
            return end;
        }
        if (auto end = ReleaseAfterCapture(sink)) {
            return end;
        }
        // The template of this capture goes into RAM buffer k, which the later merge reads.
        const int result = link.Generate(k);
        if (result == ERR_BAD_QUALITY) {
            sink.Prompt(texts::BAD_QUALITY);
            continue;
        }
        if (result != 0) {
            // Any other failure ends enrollment with the result's own outcome and no extra text.
            return ResultOutcome(result, "");
        }
        ++k;
        if (const char* more = CapturesLeftText(captures - k)) {
            sink.Prompt(more);
        }
    }
    return std::nullopt;
}

EnrollOutcome EnrollSteps(CCommunication& link, int id, int captures, OperationSink& sink,
                          const CancelToken& cancel) {
    // The ID is checked before the sensor is switched on, so a refused ID costs the user no
    // capture.
    if (auto refusal = IdRefusesNewTemplate(link, id)) {
        return Concluded<EnrollOutcome>(*refusal);
    }
    link.SwitchSensor(1);
    sink.Prompt(texts::ENROLL_PROMPT);
    if (auto end = CaptureTemplates(link, captures, sink, cancel)) {
        return Concluded<EnrollOutcome>(*end);
    }
    sink.Prompt(texts::ENROLL_RELEASE);
    // With one capture its template already sits in buffer 0, which StoreEnrolled stores, so no
    // merge is asked for.
    if (captures > 1) {
        const int result = link.Merge(0, captures);
        if (result != 0) {
            return Concluded<EnrollOutcome>(ResultOutcome(result, ""));
        }
    }
    return StoreEnrolled(link, id);
}

// 0, or the first failure of sending the images and making templates of them.
int TemplateFromImages(CCommunication& link, const FingerImage* images, int count,
                       const CancelToken& cancel) {
    // The stop is looked at before each image and between sending it and making its template. A
    // stop returns COMM_FAILED here, but EnrollFromImages reports it as Stopped.
    for (int i = 0; i < count; ++i) {
        if (cancel.Requested()) {
            return COMM_FAILED;
        }
        int result = link.DownImage(images[i].pixels.get(), images[i].width, images[i].height);
        if (result == 0 && !cancel.Requested()) {
            result = link.Generate(i);
        }
        if (result != 0) {
            return result;
        }
    }
    if (cancel.Requested()) {
        return COMM_FAILED;
    }
    // A single image's template is already in buffer 0.
    return count > 1 ? link.Merge(0, count) : 0;
}

}  // namespace

std::optional<Outcome> IdRefusesNewTemplate(CCommunication& link, int id) {
    int status = 0;
    // A failed status query refuses with the query's result; status 1 means the ID already holds a
    // template; any other status lets enrollment go on.
    const int result = link.GetStatus(id, &status);
    if (result != 0) {
        return ResultOutcome(result, "");
    }
    if (status == 1) {
        return DeclinedOutcome(texts::TEMPLATE_EXISTS);
    }
    return std::nullopt;
}

EnrollOutcome Enroll(CCommunication& link, int id, int captures, OperationSink& sink,
                     const CancelToken& cancel) {
    EnrollOutcome outcome = EnrollSteps(link, id, captures, sink, cancel);
    // This runs after EnrollSteps on every path, including a refused ID, a stop and a failure.
    SwitchSensorOff(link);
    return outcome;
}

EnrollOutcome EnrollFromImages(CCommunication& link, int id, const FingerImage* images, int count,
                               const CancelToken& cancel) {
    const int result = TemplateFromImages(link, images, count, cancel);
    // The stop is checked before the result, so a transfer that a stop cut short shows as Stopped
    // rather than as the link's failure.
    if (cancel.Requested()) {
        return Concluded<EnrollOutcome>(StoppedOutcome(""));
    }
    if (result != 0) {
        return Concluded<EnrollOutcome>(ResultOutcome(result, ""));
    }
    return StoreEnrolled(link, id);
}
