#pragma once
#include <memory>
#include <string>

#include "cli/GlobalOptions.h"

class BuiltInSimulator;
class CCommunication;
class MessageBoxRedirect;
class ProgressBar;

// The device link of one run. It is opened when a command first needs it, after the command has checked
// its arguments, so that a refused command sends nothing; it is closed at the end of the run. The built-in
// simulator, when the port names it, starts with it.
class LinkSession {
public:
    LinkSession(CCommunication& link, const GlobalOptions& options, MessageBoxRedirect& boxes,
                ProgressBar& progress);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // CLI_EXIT_OK once the link is open; otherwise the exit status, with the reason in one line.
    int Open(std::string& failure);
    bool IsOpen() const { return m_open; }
    // Makes USB discovery see the simulated drive when the port names the simulator.
    void PrepareDiscovery();

private:
    // CLI_EXIT_OK, or CLI_EXIT_LINK when the simulator does not start.
    int StartSimulator(std::string& failure);

    CCommunication& m_link;
    const GlobalOptions& m_options;
    MessageBoxRedirect& m_boxes;
    ProgressBar& m_progress;
    std::unique_ptr<BuiltInSimulator> m_simulator;
    bool m_open = false;
};
