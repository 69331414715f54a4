#pragma once
#include <QPointer>
#include <cstdint>

#include "app/monitor/PacketCapture.h"
#include "app/monitor/PacketLogModel.h"
#include "app/monitor/PacketMonitorWindow.h"

class QWidget;

// The main window's packet monitor: the log of every packet since the program started, filled from the
// packet notifications whether or not its window is open, and the window that shows it, made on first use.
class PacketMonitor {
public:
    PacketMonitor();
    // Takes the window down first: it shows the log.
    ~PacketMonitor();
    PacketMonitor(const PacketMonitor&) = delete;
    PacketMonitor& operator=(const PacketMonitor&) = delete;

    // Takes one window message; true when it was a packet or transfer notification. While a bulk transfer
    // runs the log's table waits.
    bool Take(uint32_t message, intptr_t lParam);
    // A connection opens: times count from now on.
    void MarkConnect() { m_capture.MarkConnect(); }

    // Shows the window, raised, as a window of its own that belongs to the owner.
    PacketMonitorWindow& Show(QWidget* owner);
    PacketLogModel& Log() { return m_log; }
    // The window; null until it was first shown, or after the owner took it down.
    PacketMonitorWindow* Window() const { return m_window; }
    // Where the log was last saved; empty before the first save.
    QString LastSavedPath() const;

private:
    PacketLogModel m_log;
    PacketCapture m_capture;
    QPointer<PacketMonitorWindow> m_window;
};
