// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "operations/Cancel.h"
#include "operations/Outcome.h"
#include "platform/ScsiBackend.h"
#include "platform/StopEvent.h"
#include "protocol/Communication.h"
#include "whorlix/Module.h"

namespace whorlix {

// Everything of one opened module: its link, its stop, and the lock that lets one operation run at a time.
struct Module::State {
    CCommunication link;
    StopEvent stop;
    // The link's stop flag for the bulk transfers, raised with the stop event.
    volatile std::sig_atomic_t stopFlag = 0;
    std::mutex busy;
    std::function<bool()> interruptCheck;
    // USB: the one drive the module was opened on, when a drive was named.
    std::unique_ptr<ScsiDriveSource> drive;
    std::string port;
    std::atomic<bool> open{false};

    // Raises the stop; async-signal-safe.
    void Cancel() {
        stopFlag = 1;
        stop.Raise();
    }
};

}  // namespace whorlix

// What the public classes are made of; nothing of it is exported under the public API's version.
namespace libwhorlix {

using whorlix::Error;
using whorlix::ErrorKind;
using ModuleState = whorlix::Module::State;

// Asks the interrupt check, if any, and tells whether the stop is raised.
bool StopRequested(ModuleState& state);
inline CancelToken TokenOf(ModuleState& state) {
    return CancelToken([&state] { return StopRequested(state); });
}
// The error of an operation that did not succeed: a link failure after a stop is a stop.
Error ErrorOf(const ModuleState& state, const Outcome& outcome);

// Runs one operation on the module: refused as Busy while another runs, as NotOpen once closed. After an
// operation a stop had ended, the sensor is switched off (briefly waited for) and the stop cleared.
class Running {
public:
    explicit Running(ModuleState& state);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Nothing when the operation may go on; else why not.
    const Error* Refusal() const { return m_refusal.text.empty() ? nullptr : &m_refusal; }

private:
    ModuleState& m_state;
    std::unique_lock<std::mutex> m_lock;
    Error m_refusal;
};

// An outcome's text as the library gives it: lines ended by "\n".
std::string PlainText(const std::string& text);
Error MakeError(ErrorKind kind, int code, const std::string& text);

}  // namespace libwhorlix
