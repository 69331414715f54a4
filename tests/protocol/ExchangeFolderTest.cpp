// A run of identical exchanges folds into the first with its count; anything else ends the run.
#include "protocol/ExchangeFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a two-byte packet whose second byte is the one Fold prints, so cases can tell packets
// apart by that byte, their direction and their fate.
LinkEvent Packet(PacketDirection direction, uint8_t byte, PacketFate fate = PacketFate::Taken) {
    LinkEvent event;
    event.direction = direction;
    event.fate = fate;
    event.bytes = {0xAA, byte};
    return event;
}

LinkEvent Sent(uint8_t byte) {
    return Packet(PacketDirection::Sent, byte);
}

LinkEvent Received(uint8_t byte, PacketFate fate = PacketFate::Taken) {
    return Packet(PacketDirection::Received, byte, fate);
}

// Fold prints any event whose kind is not Packet as "t", so this needs nothing but its kind.
LinkEvent TransferEnd() {
    LinkEvent event;
    event.kind = LinkEventKind::TransferEnd;
    return event;
}

// The folded stream in short: "s1 r2 x3" for sent 1, received 2, then 3 repeats.
std::string Fold(const std::vector<LinkEvent>& events) {
    ExchangeFolder folder;
    std::string text;
    // Each Step first reports a run the folder has just closed, as "xN", then the events it lets
    // through. So "s1 r2 x2 s1 r3" reads as: the first exchange shown, two identical exchanges
    // folded into it, then the exchange that differed.
    auto take = [&text](const ExchangeFolder::Step& step) {
        if (step.endedRepeats > 0) {
            text += "x" + std::to_string(step.endedRepeats) + " ";
        }
        for (const LinkEvent& event : step.show) {
            if (event.kind != LinkEventKind::Packet) {
                text += "t ";
            } else {
                text += (event.direction == PacketDirection::Sent ? "s" : "r") +
                        std::to_string(event.bytes[1]) + (event.fate == PacketFate::Taken ? "" : "!") + " ";
            }
        }
    };
    for (const LinkEvent& event : events) {
        take(folder.Take(event));
    }
    // Finish closes a run still open when the events end. Without this call, the third case would
    // lose its "x1".
    take(folder.Finish());
    return text;
}

TEST(ExchangeFolder, FoldsARunOfIdenticalExchangesAndShowsWhatEndsIt) {
    struct Case {
        const char* name;
        std::vector<LinkEvent> events;
        std::string folded;
    };
    // Tracing the first case: exchanges two and three repeat s1 r2 and are folded. The fourth
    // sends s1 but is answered r3, so the run ends with x2 and that whole exchange is shown. The
    // s1 is held back until its answer shows whether it repeats, which is why a lone trailing s1
    // still appears in the fourth case.
    const Case cases[] = {
        {"a poll that is answered alike, then differently",
         {Sent(1), Received(2), Sent(1), Received(2), Sent(1), Received(2), Sent(1), Received(3)},
         "s1 r2 x2 s1 r3 "},
        {"another command ends the run",
         {Sent(1), Received(2), Sent(1), Received(2), Sent(4), Received(5)},
         "s1 r2 x1 s4 r5 "},
        {"a run still open at the end is counted", {Sent(1), Received(2), Sent(1), Received(2)}, "s1 r2 x1 "},
        {"a repeated command without an answer is shown", {Sent(1), Received(2), Sent(1)}, "s1 r2 s1 "},
        {"a passed-over answer is no repeat",
         {Sent(1), Received(2), Sent(1), Received(2, PacketFate::Stale)},
         "s1 r2 s1 r2! "},
        {"a transfer ends the run",
         {Sent(1), Received(2), Sent(1), Received(2), TransferEnd(), Sent(1), Received(2)},
         "s1 r2 x1 t s1 r2 "},
        {"nothing folds without a whole exchange",
         {Received(2), Received(2), Sent(1), Sent(1)},
         "r2 r2 s1 s1 "},
    };
    // The case name follows any failure, so a mismatch says which stream folded wrongly.
    for (const Case& c : cases) {
        EXPECT_EQ(Fold(c.events), c.folded) << c.name;
    }
}

}  // namespace
