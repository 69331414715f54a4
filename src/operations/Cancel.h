#pragma once
#include <functional>
#include <utility>

// Asked by an operation between its steps, and before every poll of a finger wait, whether to end now. The
// window pumps its events in the question, so that a click on Stop gets through; the command line looks at
// its signal record.
class CancelToken {
public:
    CancelToken() = default;
    explicit CancelToken(std::function<bool()> requested) : m_requested(std::move(requested)) {}

    bool Requested() const { return m_requested && m_requested(); }

private:
    std::function<bool()> m_requested;
};
