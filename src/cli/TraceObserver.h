#pragma once
#include <cstdint>
#include <string>

#include "protocol/LinkObservers.h"

// --trace: every packet a device link sends or receives, one line each on stderr, decoded by the packet
// decoder of the protocol layer, with what the link passed over marked as such; after each bulk transfer,
// one line that sums it up. One observer may listen to several links.
class TraceObserver : public LinkObserver {
public:
    void OnLinkEvent(const LinkEvent& event) override;
};

// The wall-clock time of day with milliseconds, "12:00:01.250", of the moment that was tickMs on the tick
// count.
std::string TraceTimeAt(uint64_t tickMs);
