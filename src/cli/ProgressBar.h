#pragma once
#include <cstdint>
#include <string>

#include "platform/Window.h"

// A progress bar on stderr for the long transfers, drawn only when stderr is a terminal. The device link
// reports its serial bulk transfers to it (WM_TRANSFER_PROGRESS); the folder batch reports its files.
class ProgressBar : public IWindowTarget {
public:
    // bEnabled: stderr is a terminal and the user did not ask for quiet.
    explicit ProgressBar(bool bEnabled) : m_bEnabled(bEnabled) {}
    ~ProgressBar() override;

    // Shows the percentage (0 to 100) under the label; redraws only when the line changes.
    void Show(const std::string& label, int nPercent);
    // Ends the bar's line, so that the next output starts on a line of its own.
    void Finish();

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // The line drawn for the label and percentage, without the carriage return.
    static std::string Line(const std::string& label, int nPercent);

private:
    bool m_bEnabled;
    bool m_bDrawn = false;
    std::string m_lastLine;
};

// True when stderr goes to a terminal.
bool StderrIsTerminal();
