#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "protocol/ExchangeFolder.h"
#include "protocol/LinkObservers.h"

// --trace: every packet a device link sends or receives, one line each on stderr, decoded by the packet
// decoder of the protocol layer, with what the link passed over marked as such; after each bulk transfer,
// one line that sums it up. A run of identical exchanges (a wait that polls) shows once, followed by a line
// with the count of its repeats when the run ends. One observer may listen to several links.
class TraceObserver : public LinkObserver {
public:
    // The count of a run still open goes out last.
    ~TraceObserver() override;
    void OnLinkEvent(const LinkEvent& event) override;

private:
    void Print(const ExchangeFolder::Step& step);

    std::mutex m_mutex;
    ExchangeFolder m_folder;
};

// The line of one event.
std::string TraceLine(const LinkEvent& event);

// "             the exchange above repeated 3 more times".
std::string RepeatedExchangeLine(uint64_t repeats);

// The wall-clock time of day with milliseconds, "12:00:01.250", of the moment that was tickMs on the tick
// count.
std::string TraceTimeAt(uint64_t tickMs);
