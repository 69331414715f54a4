#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/LinkObservers.h"
#include "support/NotifyRecorder.h"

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

// A recorder listening to a link for the life of the object. What it hands out includes everything the
// link published so far.
class LinkRecording {
public:
    explicit LinkRecording(LinkObservers& observers) : m_scope(observers, m_recorder) {}

    const std::vector<NotifyRecorder::Note>& Notes() {
        EXPECT_TRUE(m_scope.Flush());
        return m_recorder.notes;
    }
    const std::vector<LinkEvent>& Events() {
        EXPECT_TRUE(m_scope.Flush());
        return m_recorder.events;
    }
    void Clear() {
        EXPECT_TRUE(m_scope.Flush());
        m_recorder.Clear();
    }

private:
    NotifyRecorder m_recorder;
    ObserverScope m_scope;
};
