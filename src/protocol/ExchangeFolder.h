#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/LinkObservers.h"

// Folds a run of identical exchanges into the first of them with a count, so that a wait that polls the
// module (a finger wait sends a capture command again and again) does not push what came before it out of
// view. An exchange is a packet sent and the packet received after it; it repeats the one before when both
// are the same byte for byte, with the same fates.
class ExchangeFolder {
public:
    struct Step {
        // Repeats of the exchange shown last, counted until now: a run that this event ended. Reported
        // before the events to show.
        uint64_t endedRepeats = 0;
        std::vector<LinkEvent> show;
    };

    // The events to show for this one, in order.
    Step Take(const LinkEvent& event);
    // At the end: the repeats of a run still open, and a held packet that no answer followed.
    Step Finish();

private:
    Step EndRun();

    std::optional<LinkEvent> m_held;  // a sent packet that may repeat the last exchange
    std::vector<uint8_t> m_lastSent;
    std::vector<uint8_t> m_lastReceived;
    PacketFate m_lastFate = PacketFate::Taken;
    bool m_hasLast = false;
    bool m_sentShown = false;  // the last event shown was a sent packet
    uint64_t m_repeats = 0;
};

// "the exchange above repeated 3 more times": what stands in a log for the folded repeats.
std::string RepeatedExchangeText(uint64_t repeats);
