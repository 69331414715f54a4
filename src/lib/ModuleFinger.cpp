// SPDX-License-Identifier: Apache-2.0
// A finger on the sensor: enrolled, matched, and its image.
#include "lib/Operate.h"
#include "operations/Enroll.h"
#include "operations/ImageCapture.h"
#include "operations/Match.h"
#include "protocol/Commands.h"

namespace whorlix {

using namespace libwhorlix;

namespace {

// Turns a match outcome into a Match of ID, learn flag and match time, or into an error built from
// the state.
Result<Match> MatchOf(ModuleState& state, const MatchOutcome& outcome) {
    if (!outcome.Ok()) {
        return ErrorOf(state, outcome);
    }
    return Match{outcome.id, outcome.learn, outcome.matchMs};
}

}  // namespace

Status Module::Enroll(int id, const Events& events, int captures) {
    // The ID is checked first, then the capture count; captures of 0 or less is always refused.
    // Enrolment starts only after both checks pass, and it takes the state's stop token.
    return Operate<void>(m_state.get(), [&](State& s) -> Status {
        Error refusal;
        if (IdRefusal(s, id, refusal) != nullptr) {
            return refusal;
        }
        if (captures < 1 || captures > ENROLL_MOST_CAPTURES) {
            return MakeError(ErrorKind::Argument, 0,
                             "captures: " + std::to_string(captures) + " is outside 1 to " +
                                 std::to_string(ENROLL_MOST_CAPTURES));
        }
        EventSink sink(events);
        return StatusOf(s, ::Enroll(s.link, id, captures, sink, TokenOf(s)));
    });
}

Result<Match> Module::Verify(int id, const Events& events) {
    return Operate<Match>(m_state.get(), [&](State& s) -> Result<Match> {
        Error refusal;
        if (IdRefusal(s, id, refusal) != nullptr) {
            return refusal;
        }
        EventSink sink(events);
        return MatchOf(s, ::Verify(s.link, id, sink, TokenOf(s)));
    });
}

Result<Match> Module::Identify(const Events& events) {
    // Searches the whole database with looping off, where Verify checks against one ID.
    return Operate<Match>(m_state.get(), [&](State& s) {
        EventSink sink(events);
        return MatchOf(s, ::Identify(s.link, false, sink, TokenOf(s)));
    });
}

Status Module::IdentifyLoop(const std::function<bool(const Result<Match>&)>& onCycle, const Events& events) {
    // Each cycle's outcome, match or error, is passed to onCycle, and the loop continues while it
    // returns true. Ending through the callback returns success whatever the last outcome was.
    // With no callback the loop runs until Identify itself ends, and its outcome becomes the
    // status.
    return Operate<void>(m_state.get(), [&](State& s) -> Status {
        EventSink sink(events);
        bool ended = false;
        const MatchOutcome end = ::Identify(s.link, true, sink, TokenOf(s), [&](const MatchOutcome& cycle) {
            ended = onCycle && !onCycle(MatchOf(s, cycle));
            return !ended;
        });
        if (ended) {
            return {};
        }
        return StatusOf(s, end);
    });
}

Result<Match> Module::IdentifyTemplate(const Template& bytes) {
    return Operate<Match>(m_state.get(), [&](State& s) -> Result<Match> {
        // The size is checked before the module is asked.
        if (bytes.size() != TEMPLATE_SIZE) {
            return TemplateSizeError(bytes.size());
        }
        return MatchOf(s, ::IdentifyTemplate(s.link, bytes.data()));
    });
}

Result<bool> Module::IsFingerPressed() {
    return Operate<bool>(m_state.get(), [](State& s) -> Result<bool> {
        const PressOutcome press = ::IsFingerPressed(s.link);
        if (!press.Ok()) {
            return ErrorOf(s, press);
        }
        return press.pressed;
    });
}

Result<Image> Module::CaptureImage(const Events& events) {
    // Captures a full image, reporting progress through both the sink and the transfer window. It
    // then copies width times height pixels into the result; for example, 256 by 288 gives 73728.
    return Operate<Image>(m_state.get(), [&](State& s) -> Result<Image> {
        EventSink sink(events);
        const TransferProgress progress(s, events);
        const ImageOutcome capture = CaptureFingerImage(s.link, IMAGE_TYPE_FULL, sink, TokenOf(s));
        if (!capture.Ok()) {
            return ErrorOf(s, capture);
        }
        Image image;
        image.width = capture.image.width;
        image.height = capture.image.height;
        // Both sides are widened to size_t before multiplying, so the product is computed in
        // size_t rather than in int.
        const size_t size = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
        image.pixels.assign(capture.image.pixels.get(), capture.image.pixels.get() + size);
        return image;
    });
}

}  // namespace whorlix
