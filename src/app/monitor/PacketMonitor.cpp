#include "app/monitor/PacketMonitor.h"

#include <QMetaObject>

PacketMonitor::PacketMonitor() : m_capture([this](PacketRecord&& record) { m_log.Add(std::move(record)); }) {}

PacketMonitor::~PacketMonitor() {
    delete m_window.data();
}

void PacketMonitor::OnLinkEvent(const LinkEvent& event) {
    // Posted to the log, which lives on the window's thread; what is still posted when the log goes is
    // dropped with it.
    QMetaObject::invokeMethod(
        &m_log, [this, event] { Take(event); }, Qt::QueuedConnection);
}

void PacketMonitor::Take(const LinkEvent& event) {
    if (event.kind == LinkEventKind::TransferBegin) {
        m_log.Hold(true);
    }
    m_capture.Take(event);
    if (event.kind == LinkEventKind::TransferEnd) {
        m_log.Hold(false);
    }
}

PacketMonitorWindow& PacketMonitor::Show(QWidget* owner) {
    if (m_window == nullptr) {
        m_window = new PacketMonitorWindow(m_log, owner);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return *m_window;
}

QString PacketMonitor::LastSavedPath() const {
    return m_window != nullptr ? m_window->LastSavedPath() : QString();
}
