/*
 * Turns link events into stderr trace lines. Each event passes under a mutex through the shared
 * ExchangeFolder, and the step it returns is printed: first the repeat count of a run that just
 * ended, then the events to show. Packets are decoded and formatted with their direction and fate;
 * transfer ends are summarised with their own duration.
 */
#include "cli/TraceObserver.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/Ticks.h"
#include "protocol/PacketTrace.h"

std::string TraceTimeAt(uint64_t tickMs) {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    // The event passed this long before now.
    const uint64_t nowTick = GetTickCount64();
    // The tick is turned into wall time by subtracting its age from the real time now. A tick
    // later than now counts as zero age, so the unsigned difference cannot wrap. Example: now
    // 12:00:01.500, event 250 ms earlier, gives 12:00:01.250.
    const int64_t agoMs = nowTick > tickMs ? static_cast<int64_t>(nowTick - tickMs) : 0;
    int64_t ms = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 - agoMs;
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm local = {};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

// Finish is called here without the mutex, so calls to OnLinkEvent must have stopped before
// destruction.
TraceObserver::~TraceObserver() {
    Print(m_folder.Finish());
}

void TraceObserver::OnLinkEvent(const LinkEvent& event) {
    if (event.kind == LinkEventKind::TransferBegin || event.kind == LinkEventKind::RawTransfer) {
        return;  // the transfer's end sums it up
    }
    // The delivery threads of several links may call at once.
    const std::lock_guard<std::mutex> lock(m_mutex);
    Print(m_folder.Take(event));
}

// An endedRepeats of 0 means no run ended on this step, so no count line is printed.
void TraceObserver::Print(const ExchangeFolder::Step& step) {
    if (step.endedRepeats > 0) {
        std::fprintf(stderr, "%s\n", RepeatedExchangeLine(step.endedRepeats).c_str());
    }
    for (const LinkEvent& event : step.show) {
        std::fprintf(stderr, "%s\n", TraceLine(event).c_str());
    }
}

std::string TraceLine(const LinkEvent& event) {
    if (event.kind == LinkEventKind::Packet) {
        const PacketFields fields =
            DecodePacket(event.bytes.data(), static_cast<int32_t>(event.bytes.size()));
        return FormatPacketTrace(fields, event.direction, TraceTimeAt(event.timeMs), event.fate);
    }
    // The duration travels with the event, so the summary does not depend on when the line is
    // printed.
    const TransferSummary transfer = SummariseTransfer(event.transfer, event.transfer.durationMs);
    return FormatTransferTrace(transfer, TraceTimeAt(event.timeMs));
}

std::string RepeatedExchangeLine(uint64_t repeats) {
    return "             " + RepeatedExchangeText(repeats);
}
