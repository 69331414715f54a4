/*
 * Runs one plan on several ports at once. RunStation starts a thread for each port, and each
 * thread has its own PortRunner, which holds a link and a drive source opened for that port's
 * name; RunStation then joins all the threads. A PortRunner waits for a module to answer, runs the
 * plan, closes the link and adds the run to the shared summary under a mutex; with loop it then
 * waits for the module to go and starts again. The stop descriptor ends the waits and, through a
 * cancel token, the plan itself. RepeatedPortText checks the port list beforehand.
 */
#include "station/Station.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "operations/Connect.h"
#include "platform/DeviceWait.h"
#include "platform/ScsiBackend.h"
#include "platform/SingleDriveSource.h"
#include "platform/StopEvent.h"
#include "protocol/Communication.h"

namespace {

class PortRunner {
public:
    PortRunner(const StationOptions& options, const StationPort& port)
        : m_options(options),
          m_port(port),
          m_drive(options.drives != nullptr ? *options.drives : SystemScsiDriveSource(), port.name) {
        m_link.SetStopFd(options.stopFd);
        // The link keeps a raw pointer to this runner's drive source. m_drive is declared before
        // m_link, so it is built before the link that uses it and destroyed after it.
        m_link.m_pDriveSource = &m_drive;
    }

    void Run(StationSummary& summary, std::mutex& summaryMutex) {
        // The token reads the stop descriptor each time it is asked, so a stop raised mid-run is
        // seen at the plan's next check.
        const CancelToken stop([this] { return StopFdRaised(m_options.stopFd); });
        do {
            // Without loop a port where no module answers is given up at once.
            if (!AwaitModule(true, m_options.loop)) {
                break;
            }
            // Each run works on a copy of the setup, so the port can be filled in without touching
            // the options that other threads share.
            RunSetup setup = m_options.setup;
            setup.port = m_port.name;
            setup.portName = m_port.name;
            RunRecord run =
                RunPlan(m_link, *m_options.plan, setup, m_options.records, *m_options.events, stop);
            // Closing after every run means the next AwaitModule begins with a fresh connection
            // attempt.
            m_link.CloseConnection();
            {
                std::lock_guard<std::mutex> lock(summaryMutex);
                ++summary.ran;
                // The conditional picks which counter to increment: Pass goes to passed, and any
                // other outcome goes to failed.
                ++(run.outcome == RunOutcome::Pass ? summary.passed : summary.failed);
                if (!m_options.loop) {
                    summary.runs.push_back(std::move(run));
                }
            }
        } while (m_options.loop && AwaitModule(false, true));
        m_link.CloseConnection();
    }

private:
    // Tries the port until a module answers there (present) or none does (absent), telling the events
    // once while it waits; false when stopped first, or at the first miss unless patient.
    bool AwaitModule(bool present, bool patient) {
        bool told = false;
        for (;;) {
            const ConnectOutcome outcome = Connect(m_link, Settings(), nullptr, true);
            // When waiting for a module, a match leaves the connection open for RunPlan. When
            // waiting for its absence, the failed connection is closed.
            if (outcome.Ok() == present) {
                if (!present) {
                    m_link.CloseConnection();
                }
                return true;
            }
            m_link.CloseConnection();
            // `told` keeps a long wait to one Waiting event, not one for each try.
            if (!told) {
                RunEvent event;
                event.kind = RunEventKind::Waiting;
                event.port = m_port.name;
                event.text = present ? (outcome.text.empty() ? "no module answers" : outcome.text)
                                     : "waiting for the module to be taken away";
                m_options.events->OnEvent(event);
                told = true;
            }
            if (!patient) {
                return false;
            }
            DeviceWait wait;
            wait.stopFd = m_options.stopFd;
            // This serves as a pause of retryMs that the stop descriptor can cut short. Only a
            // full timeout leads to another try.
            if (WaitReadable(-1, m_options.retryMs, &wait) != WaitEnd::TimedOut) {
                return false;
            }
        }
    }

    LinkSettings Settings() const {
        LinkSettings settings;
        settings.mode = m_port.usb ? COMM_MODE_USB : COMM_MODE_SERIAL;
        settings.port = m_port.name;
        settings.baudIndex = BaudIndexOfRate(m_options.plan->link.baud);
        settings.deviceId = m_options.plan->link.deviceId;
        return settings;
    }

    // These are references only. The options and the port must outlive the runner, and RunStation
    // ensures this by joining every thread before it returns.
    const StationOptions& m_options;
    const StationPort& m_port;
    SingleDriveSource m_drive;
    CCommunication m_link;
};

}  // namespace

// USB ports are keyed as "drive <name>", so they never match a serial path. A serial name is
// replaced by its realpath when that succeeds. For example, "/dev/serial/by-id/x" resolving to an
// earlier "/dev/ttyUSB0" gives "/dev/serial/by-id/x is /dev/ttyUSB0 again".
std::string RepeatedPortText(const std::vector<StationPort>& ports) {
    std::map<std::string, std::string> seen;  // each device as resolved, and the name it was first given by
    for (const StationPort& port : ports) {
        std::string device = port.usb ? "drive " + port.name : port.name;
        if (!port.usb) {
            // realpath with a null buffer allocates the result, which is freed once copied. When
            // it fails, the name is kept as given.
            if (char* resolved = realpath(port.name.c_str(), nullptr)) {
                device = resolved;
                std::free(resolved);
            }
        }
        const auto [first, added] = seen.emplace(device, port.name);
        if (!added) {
            return first->second == port.name ? port.name + " is given twice"
                                              : port.name + " is " + first->second + " again";
        }
    }
    return "";
}

StationSummary RunStation(const StationOptions& options) {
    StationSummary summary;
    std::mutex summaryMutex;
    std::vector<std::thread> threads;
    threads.reserve(options.ports.size());
    for (const StationPort& port : options.ports) {
        // Everything is captured by reference. This holds because the options, ports and summary
        // stay in place until every thread is joined below.
        threads.emplace_back([&options, &port, &summary, &summaryMutex] {
            PortRunner runner(options, port);
            runner.Run(summary, summaryMutex);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return summary;
}
