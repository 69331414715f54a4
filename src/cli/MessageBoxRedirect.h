#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

class CliOutput;

// The device link shows some failures in message boxes (a lost connection, a port that will not open).
// Here they become lines on stderr, or, while a port is being opened, are kept so that the caller can
// report them in one line with the reason.
class MessageBoxRedirect {
public:
    struct Box {
        std::string text;
        int32_t serialError;  // the serial driver's last result when the box came up
    };

    explicit MessageBoxRedirect(CliOutput& output);
    ~MessageBoxRedirect();
    MessageBoxRedirect(const MessageBoxRedirect&) = delete;
    MessageBoxRedirect& operator=(const MessageBoxRedirect&) = delete;

    void BeginKeeping();
    // The boxes since BeginKeeping; from now on boxes go to stderr again.
    std::vector<Box> EndKeeping();

private:
    int Show(const std::string& text);

    CliOutput& m_output;
    MessageBoxHandler m_previous;
    bool m_keeping = false;
    std::vector<Box> m_kept;
};
