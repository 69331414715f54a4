#pragma once
#include <cstdint>
#include <string>

// Where an operation tells its front end what goes on: the prompts a user follows ("Input your finger") and
// the moment a finger was captured. Each front end renders them its own way.
class OperationSink {
public:
    virtual ~OperationSink() = default;

    // The user has something to do or to know now. The text is one of Texts.h and may hold "\r\n".
    virtual void Prompt(const std::string& text) = 0;
    // A finger was captured and the user told to lift it; the window brings the image up here when asked
    // to. 0 goes on; anything else is the result that ends the operation (the image did not come).
    virtual int Captured() { return 0; }
    // Work done so far, `done` of `total` steps, with the text the window shows for it.
    virtual void Progress(int64_t /*done*/, int64_t /*total*/, const std::string& /*text*/) {}
};

// A sink for callers that show nothing on the way.
class SilentSink : public OperationSink {
public:
    void Prompt(const std::string& /*text*/) override {}
};
