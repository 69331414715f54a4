// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <pybind11/pybind11.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "Errors.h"
#include "ModuleObject.h"
#include "whorlix/Module.h"

namespace whorlix_python {

namespace py = pybind11;

// Whether this is Python's main thread, the only one its signal handlers run on.
bool OnMainThread();
// A library's interrupt check, on the thread the library waits on: on Python's main thread, runs Python's
// signal handlers (taking the GIL); what one raises (KeyboardInterrupt) is kept in raised for the caller to
// raise once the library has returned. True, to give up, when raised holds something.
bool SignalRaised(bool onMainThread, std::exception_ptr& raised);

// One operation on a module, called from Python. The library runs the operation on the calling thread;
// the GIL is released meanwhile, so that other Python threads run, and taken again for each callback.
// What a callback raises, and a Ctrl+C seen while the operation waits, cannot pass through the library's
// frames: it is kept here, the operation is stopped, and it is raised once the operation has returned.
// Made and ended with the GIL held.
class Call {
public:
    explicit Call(ModuleObject& module);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // The operation's events, calling these Python callables (None: no call) on the operation's thread.
    // They hold the callables: they are made and ended with the GIL held.
    whorlix::Events Events(const py::object& onPrompt, const py::object& onProgress = py::none());

    // Runs a callback of the operation, on its thread, with the GIL taken. What it raises is kept and the
    // operation cancelled; after that, no callback runs. False once something is kept.
    bool Invoke(const std::function<void()>& callback);

    // Runs the operation with the GIL released and gives its Result; first raises what a callback raised or
    // Ctrl+C brought meanwhile.
    template <typename Body>
    std::invoke_result_t<Body, whorlix::Module&> Run(Body&& body) {
        std::optional<std::invoke_result_t<Body, whorlix::Module&>> result;
        {
            const py::gil_scoped_release release;
            result.emplace(body(m_module.Get()));
        }
        RaisePending();
        return std::move(*result);
    }

    // The operation's value, or its error raised.
    template <typename Body>
    auto Value(Body&& body) {
        return Take(Run(std::forward<Body>(body)));
    }

    // Refuses, as BusyError, a call on the module from one of its own operation's callbacks: the operation
    // holds the module on this thread, and waiting for it would wait forever.
    static void RefuseNested(const ModuleObject& module);
    // The module's interrupt check (Module::SetInterruptCheck): on the main thread, runs Python's signal
    // handlers; an exception one raises (KeyboardInterrupt) stops the operation and is kept for the caller.
    static bool InterruptRequested(const ModuleObject& module);
    // Notes which thread is Python's main one, the only one signal handlers run on.
    static void NoteMainThread();

private:
    void RaisePending();

    ModuleObject& m_module;
    // The call this one runs inside of (from a callback) on the same thread, if any.
    Call* m_outer;
    bool m_onMainThread;
    std::exception_ptr m_raised;
};

}  // namespace whorlix_python
