#include "cli/TraceObserver.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/Ticks.h"
#include "protocol/PacketTrace.h"

std::string TraceTimeAt(uint64_t tickMs) {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    // The event passed this long before now.
    const uint64_t nowTick = GetTickCount64();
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

void TraceObserver::OnLinkEvent(const LinkEvent& event) {
    std::string line;
    switch (event.kind) {
        case LinkEventKind::TransferBegin:
            return;
        case LinkEventKind::TransferEnd: {
            const TransferSummary transfer = SummariseTransfer(event.transfer, event.transfer.durationMs);
            line = FormatTransferTrace(transfer, TraceTimeAt(event.timeMs));
            break;
        }
        case LinkEventKind::Packet: {
            const PacketFields fields =
                DecodePacket(event.bytes.data(), static_cast<int32_t>(event.bytes.size()));
            line = FormatPacketTrace(fields, event.direction, TraceTimeAt(event.timeMs), event.fate);
            break;
        }
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}
