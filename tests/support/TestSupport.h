#pragma once
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Trace.h"
#include "platform/VirtualClock.h"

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

// Runs the program on a virtual clock for the life of the object: its sleeps return at once, and time
// passes only as they or the test move it on. Make it before anything that reads the time (a simulated
// module with a finger timer) so that it goes after them. The clock starts a second before the 32-bit tick
// count wraps: code that measures waits with GetTickCount meets the wrap early in a test.
class VirtualTime : public VirtualClock {
public:
    static constexpr uint64_t kStart = 0xFFFFFFFFull - 999;

    VirtualTime();
    ~VirtualTime() override;
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;

    // Milliseconds that passed since the object was made.
    uint64_t Elapsed() { return TickCount() - kStart; }

private:
    Clock* m_previous;
};
