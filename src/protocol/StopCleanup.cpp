/*
 * Only when the stop descriptor is already raised at construction does the constructor detach it
 * from the link, set every timeout and the wait cap to STOP_CLEANUP_TIMEOUT_MS, and mark itself
 * active. The destructor then restores the saved timeouts, clears the cap and reattaches the
 * descriptor. The saved values are read in the initializer list, before anything changes.
 */
#include "protocol/StopCleanup.h"

#include "platform/StopEvent.h"
#include "protocol/Communication.h"

StopCleanup::StopCleanup(CCommunication& link)
    : m_link(link),
      m_stopFd(link.State().m_wait.stopFd),
      m_saved(link.State().m_timeouts),
      m_active(StopFdRaised(m_stopFd)) {
    if (!m_active) {
        return;
    }
    m_link.SetStopFd(-1);
    LinkTimeouts& timeouts = m_link.State().m_timeouts;
    timeouts.defaultMs = timeouts.testConnectionMs = timeouts.adjustSensorMs = STOP_CLEANUP_TIMEOUT_MS;
    timeouts.dataReadMs = timeouts.writeMs = STOP_CLEANUP_TIMEOUT_MS;
    m_link.State().m_wait.capMs = STOP_CLEANUP_TIMEOUT_MS;
}

StopCleanup::~StopCleanup() {
    if (m_active) {
        m_link.State().m_timeouts = m_saved;
        m_link.State().m_wait.capMs = 0;
        m_link.SetStopFd(m_stopFd);
    }
}
