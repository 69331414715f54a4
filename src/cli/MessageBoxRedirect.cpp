/*
 * While an object of this class lives, the process-wide message box handler is replaced by one
 * that never shows a box. Each box becomes a warning on stderr, or, between BeginKeeping and
 * EndKeeping, an entry kept with the serial driver's last result.
 */
#include "cli/MessageBoxRedirect.h"

#include "cli/Output.h"
#include "transport/Serial.h"

MessageBoxRedirect::MessageBoxRedirect(CliOutput& output) : m_output(output) {
    m_previous = SetMessageBoxHandler([this](const std::string& text, const std::string& /*title*/,
                                             unsigned /*flags*/) { return Show(text); });
}

MessageBoxRedirect::~MessageBoxRedirect() {
    // The previous handler is restored so that the lambda, which captures this, is not called
    // after destruction.
    SetMessageBoxHandler(m_previous);
}

int MessageBoxRedirect::Show(const std::string& text) {
    if (m_keeping) {
        m_kept.push_back({text, g_serialPort.GetLastError()});
    } else {
        m_output.Warn(text);
    }
    return IDOK;
}

void MessageBoxRedirect::BeginKeeping() {
    m_keeping = true;
    m_kept.clear();
}

std::vector<MessageBoxRedirect::Box> MessageBoxRedirect::EndKeeping() {
    m_keeping = false;
    return std::move(m_kept);
}
