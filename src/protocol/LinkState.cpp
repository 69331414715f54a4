/*
 * Turns what happens on a link into stamped LinkEvents and records failures. Each Notify call
 * builds an event with both clocks and publishes it only when someone listens. Fail keeps the last
 * failure and passes it on to the sink.
 */
#include "protocol/LinkState.h"

#include <chrono>
#include <utility>

#include "platform/Errors.h"
#include "platform/Ticks.h"

namespace {

uint64_t WallClockMicroseconds() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    // A clock set before 1970 would give a negative count, so it is clamped to 0.
    return us > 0 ? static_cast<uint64_t>(us) : 0;
}

// An event of the kind and direction, stamped now.
LinkEvent StampedEvent(LinkEventKind kind, PacketDirection direction) {
    LinkEvent event;
    event.kind = kind;
    event.direction = direction;
    event.timeMs = GetTickCount64();
    event.timeUs = WallClockMicroseconds();
    return event;
}

PacketDirection DirectionOf(bool toModule) {
    return toModule ? PacketDirection::Sent : PacketDirection::Received;
}

}  // namespace

void LinkState::Notify(PacketDirection direction, PacketFate fate) {
    if (!m_observers.Any()) {
        return;
    }
    LinkEvent event = StampedEvent(LinkEventKind::Packet, direction);
    event.fate = fate;
    // PacketBytesToShow bounds the copy to the buffer. A length of -1 copies nothing, and one
    // above PACKET_BUFFER_SIZE copies the whole buffer.
    event.bytes.assign(m_packetBuffer, m_packetBuffer + PacketBytesToShow());
    m_observers.Publish(std::move(event));
}

void LinkState::NotifyTransfer(LinkEventKind kind, const BulkTransferNote& note) {
    if (!m_observers.Any()) {
        return;
    }
    LinkEvent event = StampedEvent(kind, DirectionOf(note.toModule));
    event.transfer = note;
    m_observers.Publish(std::move(event));
}

void LinkState::NotifyRawTransfer(uint16_t command, bool toModule, const uint8_t* bytes, size_t count) {
    // Gated on observers that want raw transfers rather than on any observer, so image and
    // firmware bytes are not copied for the others.
    if (!m_observers.AnyWantsRawTransfers()) {
        return;
    }
    LinkEvent event = StampedEvent(LinkEventKind::RawTransfer, DirectionOf(toModule));
    event.transfer.command = command;
    event.transfer.toModule = toModule;
    event.transfer.usb = true;
    event.transfer.totalBytes = count;
    // With no bytes given the event still goes out, with totalBytes set and bytes left empty.
    if (bytes != nullptr) {
        event.bytes.assign(bytes, bytes + count);
    }
    m_observers.Publish(std::move(event));
}

void LinkState::Fail(LinkFailure failure) {
    // A wait that a stop ended is no failure of the line or the module: nothing to show.
    if (failure.systemError == ERROR_OPERATION_ABORTED) {
        // The fresh failure drops the system number and reason, so a stop never reads as a system
        // error.
        failure = MakeLinkFailure(LinkFailureKind::Stopped);
    }
    m_failure = std::move(failure);
    // m_failure is set before the sink runs, so the sink sees the same failure the link now holds.
    if (m_failureSink) {
        m_failureSink(m_failure);
    }
}
