/*
 * Draws a one-line progress bar on stderr, redrawing it in place with a carriage return. Finish,
 * also called by the destructor, ends the line so that later output starts on a new one. Transfer
 * progress arrives as WM_TRANSFER_PROGRESS messages.
 */
#include "cli/ProgressBar.h"

#include <unistd.h>

#include <cstdio>

#include "operations/Texts.h"
#include "protocol/Communication.h"

namespace {

constexpr int kBarWidth = 30;

}  // namespace

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

ProgressBar::~ProgressBar() {
    Finish();
}

std::string ProgressBar::Line(const std::string& label, int nPercent) {
    // The percentage is clamped to 0..100. The bar is 30 cells wide, so 50 fills 15 cells with '#'
    // and pads 15 with blanks, then appends " 50% " and the label.
    const int percent = nPercent < 0 ? 0 : (nPercent > 100 ? 100 : nPercent);
    const int filled = percent * kBarWidth / 100;
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBarWidth - filled), ' ') + "] ";
    char number[8];
    std::snprintf(number, sizeof(number), "%3d%%", percent);
    return line + number + " " + label;
}

void ProgressBar::Show(const std::string& label, int nPercent) {
    if (!m_bEnabled) {
        return;
    }
    const std::string line = Line(label, nPercent);
    // An identical line is not redrawn, which keeps repeated reports of the same percentage from
    // writing to the terminal.
    if (m_bDrawn && line == m_lastLine) {
        return;
    }
    // Carriage return, the line, then clear whatever a longer line left behind.
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    m_lastLine = line;
    m_bDrawn = true;
}

void ProgressBar::Finish() {
    if (m_bDrawn) {
        // The newline is written only when a bar was drawn, so Finish can be called freely, before
        // every prompt, with nothing shown.
        std::fputc('\n', stderr);
        std::fflush(stderr);
        m_bDrawn = false;
        m_lastLine.clear();
    }
}

intptr_t ProgressBar::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_TRANSFER_PROGRESS) {
        // wParam carries the percentage and lParam identifies the transfer, which TransferText
        // turns into the label. Other messages are ignored, and every message returns 0.
        Show(TransferText(lParam), static_cast<int>(wParam));
    }
    return 0;
}
