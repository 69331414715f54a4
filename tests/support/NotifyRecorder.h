#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "protocol/LinkObservers.h"

// Records what a link tells its observers: each event's kind and direction, and the packet's size; the
// bytes of raw transfers are left to the tests of captures. Read the notes after the link's observers were
// flushed.
class NotifyRecorder : public LinkObserver {
public:
    enum Message { Sent, Received, TransferBegin, TransferEnd };
    struct Note {
        Message message;
        int32_t length;
        bool operator==(const Note&) const = default;
    };

    void OnLinkEvent(const LinkEvent& event) override {
        if (event.kind == LinkEventKind::RawTransfer) {
            return;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        notes.push_back({MessageOf(event), static_cast<int32_t>(event.bytes.size())});
        events.push_back(event);
    }

    static Message MessageOf(const LinkEvent& event) {
        switch (event.kind) {
            case LinkEventKind::TransferBegin:
                return TransferBegin;
            case LinkEventKind::TransferEnd:
                return TransferEnd;
            case LinkEventKind::Packet:
            case LinkEventKind::RawTransfer:
                break;
        }
        return event.direction == PacketDirection::Sent ? Sent : Received;
    }

    void Clear() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        notes.clear();
        events.clear();
    }

    std::vector<Note> notes;
    std::vector<LinkEvent> events;

private:
    std::mutex m_mutex;
};
