// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <cstdint>
#include <string>

#include "lib/ModuleState.h"
#include "operations/OperationSink.h"
#include "platform/Window.h"

namespace libwhorlix {

using whorlix::Result;
using whorlix::Status;

// Runs the body on the module's state as one operation (see Running); the body returns the Result.
template <typename T, typename Body>
Result<T> Operate(ModuleState* state, Body&& body) {
    if (state == nullptr) {
        return MakeError(ErrorKind::NotOpen, 0, "the module is closed");
    }
    Running running(*state);
    if (const Error* refusal = running.Refusal()) {
        return *refusal;
    }
    return body(*state);
}

// The outcome as a Status: success, or its error.
Status StatusOf(ModuleState& state, const Outcome& outcome);

// An ID from 1 to the module's capacity; else the error that refuses it.
const Error* IdRefusal(ModuleState& state, int id, Error& error);

// The refusal of a template of the wrong size.
Error TemplateSizeError(size_t size);

// A caller's events as an operation's sink.
class EventSink : public OperationSink {
public:
    explicit EventSink(const whorlix::Events& events) : m_events(events) {}
    void Prompt(const std::string& text) override;
    void Progress(int64_t done, int64_t total, const std::string& text) override;

private:
    const whorlix::Events& m_events;
};

// Hands the link's progress of a bulk transfer over the serial line (an image, the firmware) to the
// caller's events while it lives.
class TransferProgress : public IWindowTarget {
public:
    TransferProgress(ModuleState& state, const whorlix::Events& events);
    ~TransferProgress() override;
    TransferProgress(const TransferProgress&) = delete;
    TransferProgress& operator=(const TransferProgress&) = delete;
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    ModuleState& m_state;
    const whorlix::Events& m_events;
};

}  // namespace libwhorlix
