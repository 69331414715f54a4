#pragma once
#include <memory>
#include <string>

#include "cli/GlobalOptions.h"
#include "operations/ModuleCapacity.h"

class BuiltInModule;
class CaptureWriter;
class LinkCapture;
class CCommunication;
class CliOutput;
class LinkObserver;
class ProgressBar;
class ScsiDriveSource;

// The device link of one run, given what the options say of the module (its edition and capacity) and
// the stop request of Ctrl+C when the session is made. It is opened when a command first needs it, after the
// command has checked its arguments, so that a refused command sends nothing; it is closed at the end of the
// run. The built-in simulator, when the port names it, starts with it and serves this link alone. While open,
// the link's failures that the window would show in a message box go to stderr, and the trace (when given)
// sees its packets, and the capture (when given) gets them as the link's own interface.
class LinkSession {
public:
    LinkSession(CCommunication& link, const GlobalOptions& options, CliOutput& output, ProgressBar& progress,
                LinkObserver* trace = nullptr, CaptureWriter* capture = nullptr);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // CLI_EXIT_OK once the link is open; otherwise the exit status, with the reason in one line.
    int Open(std::string& failure);
    bool IsOpen() const { return m_open; }
    // Makes USB discovery see the simulated drive when the port names the simulator.
    void PrepareDiscovery();
    // Where USB discovery of this session looks: the simulated drive, or the program's drives.
    ScsiDriveSource& DriveSource();
    const GlobalOptions& Options() const { return m_options; }
    // The capacity of the module, once per session: --capacity when it was given (nothing is sent), else
    // found on the module (DetectCapacity) the first time it is asked for; from then on the link's. The link
    // must be open. A failed detection is not kept: its outcome says why.
    const CapacityOutcome& Capacity();
    // The templates the module holds, over every ID up to its capacity. When the capacity is still to be
    // found, the count finds it on the way (CountFindingCapacity), in one exchange for a module of the
    // largest capacity, and Capacity() gives it from then on.
    CountOutcome CountTemplates();
    // The capacity list of the session's edition.
    const CapacityList& Capacities() const;

private:
    void StartCapture();

    CCommunication& m_link;
    const GlobalOptions& m_options;
    CliOutput& m_output;
    ProgressBar& m_progress;
    LinkObserver* m_trace;
    CaptureWriter* m_captureWriter;
    std::unique_ptr<LinkCapture> m_capture;
    std::unique_ptr<BuiltInModule> m_simulator;
    bool m_open = false;
    CapacityOutcome m_capacity;
    bool m_capacityKnown = false;
};
