#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "station/RunEvents.h"

// How whorlix-cli shows a station's runs: one line per module kept up to date on a terminal, a line per
// step and run otherwise, or one JSON event per line. Takes events from every run's thread.
class StationConsole : public RunEvents {
public:
    enum class Mode { Terminal, Lines, Json };
    explicit StationConsole(Mode mode) : m_mode(mode) {}

    void OnEvent(const RunEvent& event) override;

private:
    void Show(const RunEvent& event);
    // Rewrites every module's line in place.
    void Redraw();
    void WriteLine(const std::string& line);

    Mode m_mode;
    std::mutex m_mutex;
    int64_t m_sequence = 0;
    std::vector<std::string> m_ports;  // in the order they first spoke
    std::map<std::string, std::string> m_lines;
    int m_drawn = 0;  // lines of the last redraw
};
