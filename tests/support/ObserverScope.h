#pragma once
#include <cstdint>

#include "protocol/LinkObservers.h"

// Subscribes an observer to a link's observers for the life of the object. Make it after the observer and
// the link, so that it goes first.
class ObserverScope {
public:
    ObserverScope(LinkObservers& observers, LinkObserver& observer)
        : m_observers(observers), m_observer(observer) {
        m_observers.Subscribe(&m_observer);
    }
    ~ObserverScope() { m_observers.Unsubscribe(&m_observer); }
    ObserverScope(const ObserverScope&) = delete;
    ObserverScope& operator=(const ObserverScope&) = delete;

    // Waits until the observer has been handed everything the link published so far.
    bool Flush(uint32_t timeoutMs = 5000) { return m_observers.Flush(timeoutMs); }

private:
    LinkObservers& m_observers;
    LinkObserver& m_observer;
};
