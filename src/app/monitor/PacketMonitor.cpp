#include "app/monitor/PacketMonitor.h"

#include "protocol/BulkTransferNote.h"

PacketMonitor::PacketMonitor() : m_capture([this](PacketRecord&& record) { m_log.Add(std::move(record)); }) {}

PacketMonitor::~PacketMonitor() {
    delete m_window.data();
}

bool PacketMonitor::Take(uint32_t message, intptr_t lParam) {
    if (message == WM_BULK_TRANSFER_BEGIN) {
        m_log.Hold(true);
    }
    const bool taken = m_capture.Take(message, lParam);
    if (message == WM_BULK_TRANSFER_END) {
        m_log.Hold(false);
    }
    return taken;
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
