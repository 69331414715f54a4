#pragma once
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Trace.h"

// Captures trace lines for the life of the object.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    const std::vector<std::string>& Lines() const { return m_lines; }
    // True when exactly one line was captured and it ends with the text.
    bool OneLineEndingWith(const std::string& text) const;

private:
    std::vector<std::string> m_lines;
    TraceSink m_previous;
};

// Captures message boxes for the life of the object and answers each with the given button.
class MessageBoxCapture {
public:
    struct Box {
        std::string text;
        std::string title;
        unsigned flags;
    };
    explicit MessageBoxCapture(int answer = IDOK);
    ~MessageBoxCapture();
    const std::vector<Box>& Boxes() const { return m_boxes; }

private:
    std::vector<Box> m_boxes;
    MessageBoxHandler m_previous;
};
