// What the packet monitor costs a transfer: the window's Up Image at 921600 baud against the simulated
// module paced at the line rate, with the monitor open and recording every packet, and with nobody
// observing the window's link at all, as before there was a monitor. The rounds come in pairs,
// one of each, taken one right after the other so that the load of the machine weighs on both alike; the
// figure is the median over the pairs of the upload's time with the monitor over its time without.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/monitor/PacketMonitor.h"
#include "platform/MessageBox.h"
#include "protocol/Commands.h"
#include "protocol/Packet.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"

namespace {

constexpr int BAUD_INDEX = 7;  // 921600
constexpr int PAIRS = 16;
constexpr int SETTLE_MS = 100;
constexpr const char* kPortName = "BenchModule";

using Clock = std::chrono::steady_clock;

// Times the upload itself from the Received Result box: from "Uploading finger image..." to its success.
class UploadTimer {
public:
    explicit UploadTimer(CRidgeonDlg& dlg) {
        auto* box = static_cast<QPlainTextEdit*>(dlg.Control(IDC_RESULT));
        QObject::connect(box, &QPlainTextEdit::textChanged, [this, box] {
            const QString text = box->toPlainText();
            if (text == QStringLiteral("Uploading finger image...")) {
                m_start = Clock::now();
            } else if (text == QStringLiteral("Uploading finger image is sucess.")) {
                m_lastMs = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
            }
        });
    }
    // Milliseconds of the last upload that succeeded; 0 before one did.
    double TakeLast() {
        const double ms = m_lastMs;
        m_lastMs = 0;
        return ms;
    }

private:
    Clock::time_point m_start;
    double m_lastMs = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Click(CRidgeonDlg& dlg, int id) {
    static_cast<QAbstractButton*>(dlg.Control(id))->click();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    SetMessageBoxHandler([](const std::string& text, const std::string&, unsigned) {
        std::fprintf(stderr, "monitor_overhead: message box: %s\n", text.c_str());
        return IDOK;
    });

    SimModule module;
    module.SetParam(PARAM_BAUDRATE, BAUD_INDEX + 1);
    SimSerialEndpoint endpoint(module);
    SimSerialOptions options;
    options.pace = true;
    if (endpoint.Start(options) != 0) {
        std::fprintf(stderr, "monitor_overhead: the simulated module did not start\n");
        return 1;
    }

    CRidgeonDlg dlg;
    dlg.m_link.SetPortAlias(kPortName, endpoint.DevicePath());
    dlg.show();
    CRidgeonDlg::PumpMessages();
    static_cast<QComboBox*>(dlg.Control(IDC_COM_PORT))->setEditText(QString::fromLatin1(kPortName));
    static_cast<QComboBox*>(dlg.Control(IDC_BAUD_RATE))->setCurrentIndex(BAUD_INDEX);
    dlg.SetControlText(IDC_DST_DEVICE_ID, QString::number(module.DeviceId()));
    Click(dlg, IDC_CONNECT);
    if (!dlg.IsControlEnabled(IDC_DISCONNECT)) {
        std::fprintf(stderr, "monitor_overhead: cannot connect to the simulated module\n");
        return 1;
    }

    UploadTimer timer(dlg);
    std::vector<double> with;
    std::vector<double> without;
    for (int round = 0; round < 2 * PAIRS; ++round) {
        // Each pair in turn starts with the monitor and without it.
        const bool monitored = (round % 4 == 1) || (round % 4 == 2);
        if (monitored) {
            dlg.m_link.Subscribe(dlg.m_pPacketMonitor.get());
            // Opened through the menu once; shown again as it was after that.
            if (PacketMonitorWindow* window = dlg.m_pPacketMonitor->Window()) {
                window->show();
            } else {
                dlg.m_menu.packetMonitor->trigger();
            }
        } else {
            dlg.m_link.Unsubscribe(dlg.m_pPacketMonitor.get());
            if (PacketMonitorWindow* window = dlg.m_pPacketMonitor->Window()) {
                window->hide();
            }
        }
        // The windows settle first, as they do before a person's next click: what the last round left to
        // log and to paint is done now.
        dlg.SyncPacketMonitor();
        QCoreApplication::processEvents(QEventLoop::AllEvents, SETTLE_MS);
        CRidgeonDlg::PumpMessages();
        module.PressFinger(1);
        Click(dlg, IDC_UP_IMAGE);
        const double ms = timer.TakeLast();
        if (ms <= 0) {
            std::fprintf(stderr, "monitor_overhead: Up Image failed in round %d\n", round);
            return 1;
        }
        (monitored ? with : without).push_back(ms);
    }
    dlg.m_link.Subscribe(dlg.m_pPacketMonitor.get());
    dlg.SyncPacketMonitor();
    dlg.m_pPacketMonitor->Log().Flush();
    const size_t rows = static_cast<size_t>(dlg.m_pPacketMonitor->Log().rowCount());
    Click(dlg, IDC_DISCONNECT);

    std::vector<double> ratios;
    for (size_t pair = 0; pair < with.size() && pair < without.size(); ++pair) {
        ratios.push_back(with[pair] / without[pair]);
    }
    const double ratio = Median(ratios);
    std::fprintf(
        stderr,
        "monitor_overhead: upload %.1f ms with the monitor, %.1f ms without (medians); pairs from %.3f to "
        "%.3f; %zu rows logged\n",
        Median(with), Median(without), *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()), rows);
    std::printf("monitor_overhead_ratio: %.3f\n", ratio);
    return 0;
}
