// The steps that need a finger on the sensor: an image measured, and enroll, verify and delete.
#include "operations/Database.h"
#include "operations/Enroll.h"
#include "operations/ImageCapture.h"
#include "operations/Match.h"
#include "platform/Ticks.h"
#include "station/ImageMeasure.h"
#include "station/Steps.h"

namespace {

// The run's stop, and the end of the time a finger is waited for, as one token.
class FingerDeadline {
public:
    FingerDeadline(const CancelToken& stop, uint32_t waitMs)
        : m_stop(stop), m_end(GetTickCount64() + waitMs) {}

    CancelToken Token() const {
        return CancelToken([this] { return m_stop.Requested() || Passed(); });
    }
    bool Passed() const { return GetTickCount64() >= m_end; }

private:
    const CancelToken& m_stop;
    uint64_t m_end;
};

// Takes a finger operation's outcome; a wait that ran out of time fails the step rather than erroring it.
bool TakeFingerOutcome(StepRecord& record, const Outcome& outcome, const FingerDeadline& deadline,
                       const CancelToken& stop, uint32_t waitMs) {
    if (outcome.kind == OutcomeKind::Stopped && !stop.Requested() && deadline.Passed()) {
        FailStep(record, "no finger within " + std::to_string(waitMs) + " ms");
        return false;
    }
    return TakeOutcome(record, outcome);
}

}  // namespace

void RunImageStep(StepContext& context, const PlanStep& step, StepRecord& record) {
    const ImageSettings& settings = step.image;
    const FingerDeadline deadline(context.cancel, settings.fingerWaitMs);
    const ImageOutcome image =
        CaptureFingerImage(context.link, IMAGE_TYPE_FULL, context.sink, deadline.Token());
    if (!TakeFingerOutcome(record, image, deadline, context.cancel, settings.fingerWaitMs)) {
        return;
    }
    record.message.clear();
    const ImageMeasures measures =
        MeasureImage(image.image.pixels.get(), image.image.width, image.image.height);
    MeasureNumber(record, "mean_grey", measures.meanGrey, "grey", settings.meanGrey);
    MeasureNumber(record, "grey_spread", measures.greySpread, "grey", settings.greySpread);
    MeasureNumber(record, "coverage", measures.coverage, "", settings.coverage);
    if (record.outcome == StepOutcome::Pass) {
        record.message = "within limits";
    }
}

void RunSmokeStep(StepContext& context, const PlanStep& step, StepRecord& record) {
    const SmokeSettings& settings = step.smoke;
    // Whatever the ID held before is the station's to clear: the test needs it empty.
    const StatusOutcome status = IdStatus(context.link, settings.id);
    if (!TakeOutcome(record, status) ||
        (status.Enrolled() && !TakeOutcome(record, DeleteIds(context.link, settings.id, settings.id)))) {
        return;
    }
    record.message.clear();
    const FingerDeadline enrollDeadline(context.cancel, settings.fingerWaitMs);
    const EnrollOutcome enrolled =
        Enroll(context.link, settings.id, ENROLL_MOST_CAPTURES, context.sink, enrollDeadline.Token());
    if (!TakeFingerOutcome(record, enrolled, enrollDeadline, context.cancel, settings.fingerWaitMs)) {
        return;
    }
    const FingerDeadline verifyDeadline(context.cancel, settings.fingerWaitMs);
    const MatchOutcome verified = Verify(context.link, settings.id, context.sink, verifyDeadline.Token());
    const bool matched =
        TakeFingerOutcome(record, verified, verifyDeadline, context.cancel, settings.fingerWaitMs);
    if (matched) {
        MeasureNumber(record, "verify_ms", verified.matchMs, "ms", Limits{});
    }
    // The template goes again on every way out but a lost link.
    if (record.outcome == StepOutcome::Error) {
        return;
    }
    const bool deleted = TakeOutcome(record, DeleteIds(context.link, settings.id, settings.id));
    if (matched && deleted) {
        record.message = "enrolled, verified and deleted at " + std::to_string(settings.id);
    }
}
