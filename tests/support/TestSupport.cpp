/*
 * Swaps in test replacements for the process-wide trace sink, message-box handler and clock, each
 * for the life of an object. The constructor keeps the hook that the setter returns, and the
 * destructor reinstalls it, so nested scoped captures unwind in order.
 */
#include "support/TestSupport.h"

TraceCapture::TraceCapture() {
    m_previous = SetTraceSink([this](const std::string& line) { m_lines.push_back(line); });
}

TraceCapture::~TraceCapture() {
    SetTraceSink(std::move(m_previous));
}

bool TraceCapture::OneLineEndingWith(const std::string& text) const {
    if (m_lines.size() != 1) {
        return false;
    }
    const std::string& line = m_lines.front();
    return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
}

MessageBoxCapture::MessageBoxCapture(int answer) {
    m_previous = SetMessageBoxHandler(
        [this, answer](const std::string& text, const std::string& title, unsigned flags) {
            m_boxes.push_back({text, title, flags});
            return answer;
        });
}

MessageBoxCapture::~MessageBoxCapture() {
    SetMessageBoxHandler(std::move(m_previous));
}

// The base clock starts at kStart before SetClock installs this object.
VirtualTime::VirtualTime() : VirtualClock(kStart), m_previous(SetClock(this)) {}

VirtualTime::~VirtualTime() {
    SetClock(m_previous);
}
