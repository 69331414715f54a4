#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/BulkTransferNote.h"
#include "protocol/PacketTrace.h"

// What passes over one link, told to whoever listens: every packet as it is sent or received, the
// beginning and end of each bulk transfer (whose chunks are packets too), and over USB the bytes of each raw
// transfer of the module's drive (images and firmware, which move as no packets).

enum class LinkEventKind { Packet, TransferBegin, TransferEnd, RawTransfer };

struct LinkEvent {
    LinkEventKind kind = LinkEventKind::Packet;
    PacketDirection direction = PacketDirection::Sent;
    PacketFate fate = PacketFate::Taken;
    uint64_t timeMs = 0;         // GetTickCount64() when it passed
    uint64_t timeUs = 0;         // the wall clock when it passed: microseconds since 1970-01-01 UTC
    std::vector<uint8_t> bytes;  // the packet as it crossed the link (Packet), the transfer's (RawTransfer)
    // TransferBegin and TransferEnd; for RawTransfer the command the bytes belong to, toModule and usb.
    BulkTransferNote transfer;
};

class LinkObserver {
public:
    virtual ~LinkObserver() = default;
    // Called on the link's delivery thread, one event after the other in the order they passed.
    virtual void OnLinkEvent(const LinkEvent& event) = 0;
    // Whether it takes the bytes of raw transfers (RawTransfer events): copying an image or the firmware
    // is paid only while someone subscribed wants them.
    virtual bool WantsRawTransfers() const { return false; }
};

// The observers of one link. The exchange only copies each event into a bounded queue; a thread of the
// link's own hands the events on, so an observer that is slow (or stuck) neither slows nor breaks the
// exchange. When the queue is full, further events are dropped and counted until there is room again.
// Publish is called by the thread that uses the link; the others from any thread, but not from within
// OnLinkEvent.
class LinkObservers {
public:
    LinkObservers() = default;
    ~LinkObservers();
    LinkObservers(const LinkObservers&) = delete;
    LinkObservers& operator=(const LinkObservers&) = delete;

    void Subscribe(LinkObserver* observer);
    // Once it returns, the observer is called no more; events not yet handed on are not handed to it.
    // Flush first to have them.
    void Unsubscribe(LinkObserver* observer);
    bool Any() const { return m_count != 0; }
    // Whether a subscribed observer takes raw transfers (LinkObserver::WantsRawTransfers).
    bool AnyWantsRawTransfers() const { return m_rawCount != 0; }

    void Publish(LinkEvent&& event);
    // Waits until every event published so far has been handed on; at most timeoutMs of real time.
    // False when it had to stop waiting.
    bool Flush(uint32_t timeoutMs = 5000);
    // Events left out because the queue was full.
    uint64_t Dropped() const;

private:
    void Deliver();

    // Most events and bytes held for the observers at once.
    static constexpr size_t MAX_EVENTS = 100000;
    static constexpr size_t MAX_BYTES = size_t{64} << 20;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_delivered;
    std::vector<LinkObserver*> m_observers;
    std::deque<LinkEvent> m_queue;
    size_t m_queuedBytes = 0;
    uint64_t m_published = 0;
    uint64_t m_handedOn = 0;
    uint64_t m_dropped = 0;
    bool m_delivering = false;
    bool m_stop = false;
    std::atomic<size_t> m_count{0};     // observers subscribed; read without the lock by the exchange
    std::atomic<size_t> m_rawCount{0};  // those that take raw transfers; read alike
    std::thread m_thread;
};
