#include "protocol/LinkState.h"

#include <utility>

#include "platform/Errors.h"
#include "platform/Ticks.h"

void LinkState::Notify(PacketDirection direction, PacketFate fate) {
    if (!m_observers.Any()) {
        return;
    }
    LinkEvent event;
    event.kind = LinkEventKind::Packet;
    event.direction = direction;
    event.fate = fate;
    event.timeMs = GetTickCount64();
    event.bytes.assign(m_packetBuffer, m_packetBuffer + PacketBytesToShow());
    m_observers.Publish(std::move(event));
}

void LinkState::NotifyTransfer(LinkEventKind kind, const BulkTransferNote& note) {
    if (!m_observers.Any()) {
        return;
    }
    LinkEvent event;
    event.kind = kind;
    event.direction = note.toModule ? PacketDirection::Sent : PacketDirection::Received;
    event.timeMs = GetTickCount64();
    event.transfer = note;
    m_observers.Publish(std::move(event));
}

void LinkState::Fail(LinkFailure failure) {
    // A wait that a stop ended is no failure of the line or the module: nothing to show.
    if (failure.systemError == ERROR_OPERATION_ABORTED) {
        failure = MakeLinkFailure(LinkFailureKind::Stopped);
    }
    m_failure = std::move(failure);
    if (m_failureSink) {
        m_failureSink(m_failure);
    }
}
