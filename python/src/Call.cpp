// SPDX-License-Identifier: Apache-2.0
#include "Call.h"

#include <string>

#include "Arguments.h"
#include "Values.h"

namespace whorlix_python {

namespace {

// The innermost call running on this thread: callbacks and interrupt checks run on the operation's thread,
// which is the caller's.
thread_local Call* t_current = nullptr;
// Set by NoteMainThread; OnMainThread compares the calling thread's identifier against it.
unsigned long g_mainThread = 0;

}  // namespace

bool OnMainThread() {
    return PyThread_get_thread_ident() == g_mainThread;
}

bool SignalRaised(bool onMainThread, std::exception_ptr& raised) {
    // Other threads never see a signal: they leave the GIL alone.
    if (!onMainThread) {
        return false;
    }
    // Once something is kept, the check answers true again without rerunning Python's signal
    // handlers.
    if (raised) {
        return true;
    }
    // The library calls this with the GIL released, so it is taken just for the signal check.
    const py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) {
        return false;
    }
    // Captures the Python error the handler set, to be rethrown once the library has returned.
    raised = std::make_exception_ptr(py::error_already_set());
    return true;
}

// RefuseNested runs before this call is linked in, so it never finds itself; the main-thread flag
// is fixed once for the call's life.
Call::Call(ModuleObject& module) : m_module(module), m_outer(t_current), m_onMainThread(OnMainThread()) {
    RefuseNested(module);
    t_current = this;
}

// Calls on one thread nest strictly, so restoring the outer call unwinds the chain in order.
Call::~Call() {
    t_current = m_outer;
}

void Call::RefuseNested(const ModuleObject& module) {
    // Walks the whole chain: even a call of another module in between does not hide an outer
    // operation on this module.
    for (const Call* call = t_current; call != nullptr; call = call->m_outer) {
        if (&call->m_module == &module) {
            RaiseError(whorlix::Error{whorlix::ErrorKind::Busy, 0,
                                      "an operation of this module is running on this thread: its callbacks "
                                      "can cancel it, but neither close the module nor start another"});
        }
    }
}

void Call::NoteMainThread() {
    g_mainThread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
}

bool Call::InterruptRequested(const ModuleObject& module) {
    Call* call = t_current;
    // Only the innermost call on this thread, and only if it is this module's, can be interrupted;
    // any other thread's check gives false.
    if (call == nullptr || &call->m_module != &module) {
        return false;
    }
    return SignalRaised(call->m_onMainThread, call->m_raised);
}

bool Call::Invoke(const std::function<void()>& callback) {
    // After a callback raised, the operation is on its way out: no more calls.
    if (m_raised) {
        return false;
    }
    const py::gil_scoped_acquire gil;
    try {
        callback();
    } catch (...) {
        m_raised = std::current_exception();
        // Cancelling makes the library stop the operation; Run then rethrows the kept exception.
        m_module.Get().Cancel();
        return false;
    }
    return true;
}

whorlix::Events Call::Events(const py::object& onPrompt, const py::object& onProgress) {
    CheckCallable(onPrompt, "on_prompt");
    CheckCallable(onProgress, "on_progress");
    whorlix::Events events;
    if (!onPrompt.is_none()) {
        // The lambdas capture this: the events must not outlive the Call that made them.
        events.prompt = [this, onPrompt](const std::string& text) { Invoke([&] { onPrompt(Text(text)); }); };
    }
    if (!onProgress.is_none()) {
        events.progress = [this, onProgress](int64_t done, int64_t total, const std::string& text) {
            Invoke([&] { onProgress(done, total, Text(text)); });
        };
    }
    return events;
}

void Call::RaisePending() {
    if (m_raised) {
        std::rethrow_exception(std::exchange(m_raised, nullptr));
    }
}

}  // namespace whorlix_python
