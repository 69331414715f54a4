#pragma once
#include <QPointer>
#include <cstdint>

#include "app/monitor/PacketCapture.h"
#include "app/monitor/PacketLogModel.h"
#include "app/monitor/PacketMonitorWindow.h"
#include "protocol/LinkObservers.h"

class QWidget;

// The main window's packet monitor: the log of every packet since the program started, filled as an
// observer of the window's link whether or not its window is open, and the window that shows it, made on
// first use. The link's events arrive on its delivery thread and are taken into the log on the window's.
class PacketMonitor : public LinkObserver {
public:
    PacketMonitor();
    // Takes the window down first: it shows the log.
    ~PacketMonitor() override;
    PacketMonitor(const PacketMonitor&) = delete;
    PacketMonitor& operator=(const PacketMonitor&) = delete;

    void OnLinkEvent(const LinkEvent& event) override;
    // Takes one event into the log, on the window's thread. While a bulk transfer runs the log's table
    // waits.
    void Take(const LinkEvent& event);
    // A connection begins: times count from now on, and the records are of that link.
    void MarkConnect(const PacketLogLink& link) { m_capture.MarkConnect(m_log.AddLink(link)); }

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
