#include "app/monitor/PacketMonitor.h"

PacketMonitor::PacketMonitor() : m_capture([this](PacketRecord&& record) { m_log.Add(std::move(record)); }) {}

PacketMonitor::~PacketMonitor() {
    delete m_window.data();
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
