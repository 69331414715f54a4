/*
 * Hands link events from the exchange's thread to the observers through one delivery thread.
 * Publish queues events under the mutex. Deliver pops one event at a time and calls the observers
 * with the lock released. The counters m_published and m_handedOn let Flush wait for a point in
 * the queue. The thread starts with the first Subscribe and runs until the destructor sets m_stop.
 */
#include "protocol/LinkObservers.h"

#include <algorithm>
#include <chrono>

LinkObservers::~LinkObservers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so Deliver's wait cannot miss it. Deliver returns only once the queue
        // is empty, so the join waits until every queued event has been handed on.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

namespace {

size_t RawTransferTakers(const std::vector<LinkObserver*>& observers) {
    return static_cast<size_t>(std::count_if(observers.begin(), observers.end(),
                                             [](const LinkObserver* o) { return o->WantsRawTransfers(); }));
}

}  // namespace

void LinkObservers::Subscribe(LinkObserver* observer) {
    if (observer == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Subscribing the same observer twice keeps one entry, so it is called once per event.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
    // The atomic counts are refreshed under the lock so that Any and AnyWantsRawTransfers can read
    // them without it.
    m_count = m_observers.size();
    m_rawCount = RawTransferTakers(m_observers);
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { Deliver(); });
    }
}

void LinkObservers::Unsubscribe(LinkObserver* observer) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
    m_count = m_observers.size();
    m_rawCount = RawTransferTakers(m_observers);
    // An event being handed on may still be with it.
    m_delivered.wait(lock, [this] { return !m_delivering; });
}

void LinkObservers::Publish(LinkEvent&& event) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_observers.empty()) {
            return;
        }
        // An event published with no observers is thrown away and not counted as dropped. One that
        // would pass either limit is dropped whole. In both cases m_published is not raised, so
        // Flush never waits for it.
        if (m_queue.size() >= MAX_EVENTS || m_queuedBytes + event.bytes.size() > MAX_BYTES) {
            ++m_dropped;
            return;
        }
        m_queuedBytes += event.bytes.size();
        m_queue.push_back(std::move(event));
        ++m_published;
    }
    m_wake.notify_one();
}

bool LinkObservers::Flush(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Only events published before this call are waited for: with 5 published and 3 handed on, it
    // waits for two more.
    const uint64_t target = m_published;
    return m_delivered.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this, target] { return m_handedOn >= target; });
}

uint64_t LinkObservers::Dropped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

void LinkObservers::Deliver() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) {
            return;  // stopping, with everything handed on
        }
        LinkEvent event = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= event.bytes.size();
        // The list is copied so that observers may come and go while this one event is handed on.
        const std::vector<LinkObserver*> observers = m_observers;
        m_delivering = true;
        lock.unlock();
        for (LinkObserver* observer : observers) {
            observer->OnLinkEvent(event);
        }
        lock.lock();
        m_delivering = false;
        ++m_handedOn;
        m_delivered.notify_all();
    }
}
