// SPDX-License-Identifier: Apache-2.0
#include <optional>

#include "Arguments.h"
#include "Bind.h"
#include "Call.h"
#include "Types.h"
#include "Values.h"

namespace whorlix_python {

namespace {

// Builds the Python Match from the library's match, field by field, through the shared type
// registry.
py::object MatchValue(const whorlix::Match& match) {
    return PyTypes().match(match.id, match.learn, match.matchMs);
}

// identify_loop(): the library's identify loop, run up to the next finger found each time the caller asks
// for one.
class IdentifyLoop {
public:
    // Holds a reference to the module object; identify_loop's keep_alive ties the Python module to
    // the returned loop, so this reference stays valid as long as the loop does.
    IdentifyLoop(ModuleObject& module, py::object onPrompt, py::object onUnmatched)
        : m_module(module), m_onPrompt(std::move(onPrompt)), m_onUnmatched(std::move(onUnmatched)) {}

    // Each __next__ runs a fresh library identify loop under its own Call and stops it at the
    // first finger found, so nothing runs between two calls. Errors are raised in a set order:
    // first what a callback raised or Ctrl+C brought (from Run), then the library's own error
    // (Take), then a non-Refused cycle failure; only after all three is found read.
    py::object Next() {
        Call call(m_module);
        // Built from this Call, so on_prompt runs through Invoke and what it raises is kept on
        // this Call, not thrown through the library.
        const whorlix::Events events = call.Events(m_onPrompt);
        std::optional<whorlix::Match> found;
        std::optional<whorlix::Error> failure;
        // Decides whether the library keeps looping: false ends this run of the loop, true waits
        // for the next finger.
        const auto onCycle = [&](const whorlix::Result<whorlix::Match>& cycle) {
            if (cycle.Ok()) {
                found = cycle.Value();
                return false;
            }
            // A finger the module did not find, or could not read, goes to on_unmatched; any other failure
            // ends the loop with its exception.
            if (cycle.Failure().kind != whorlix::ErrorKind::Refused) {
                failure = cycle.Failure();
                return false;
            }
            // Without on_unmatched, a Refused cycle is skipped and the loop simply waits for the
            // next finger.
            if (m_onUnmatched.is_none()) {
                return true;
            }
            // Invoke gives false once on_unmatched has raised; that ends the loop, and Run
            // rethrows the kept exception.
            return call.Invoke([&] { m_onUnmatched(ErrorObject(cycle.Failure())); });
        };
        // What on_unmatched raised is raised here; else the loop succeeds only where onCycle ended it.
        Take(call.Run([&](whorlix::Module& m) { return m.IdentifyLoop(onCycle, events); }));
        // Set only when onCycle stopped the loop on a failure other than Refused; it is raised as
        // the exception class of its kind.
        if (failure) {
            RaiseError(*failure);
        }
        return MatchValue(*found);
    }

private:
    ModuleObject& m_module;
    py::object m_onPrompt;
    py::object m_onUnmatched;
};

}  // namespace

// Every operation here makes its own Call: that refuses a nested call on the same module from one
// of its callbacks, and releases the GIL while the library works.
void BindFinger(py::module_& m, ModuleClass& module) {
    module.def(
        "enroll",
        [](ModuleObject& self, long long id, long long captures, const py::object& onPrompt,
           const py::object& onProgress) {
            const int which = Narrow<int>(id, "id");
            const int times = Narrow<int>(captures, "captures");
            Call call(self);
            const whorlix::Events events = call.Events(onPrompt, onProgress);
            // Value raises the enrollment's error as its exception; on success the lambda returns
            // nothing, so Python sees None.
            call.Value([&](whorlix::Module& m) { return m.Enroll(which, events, times); });
        },
        py::arg("id"), py::kw_only(), py::arg("captures") = whorlix::EnrollMostCaptures(),
        py::arg("on_prompt") = py::none(), py::arg("on_progress") = py::none(),
        R"(Captures a finger (captures times, 1 to 3) and stores its template under the ID.

on_prompt(text) tells the user what to do ("Input your finger", "Release your finger");
on_progress(done, total, text) reports work done, where the operation counts it. OperationDeclined when
the ID holds a template already.)");

    module.def(
        "verify",
        [](ModuleObject& self, long long id, const py::object& onPrompt) {
            const int which = Narrow<int>(id, "id");
            Call call(self);
            const whorlix::Events events = call.Events(onPrompt);
            // A finger that differs comes back as a Refused error, which Take raises as
            // ModuleRefused instead of returning.
            return MatchValue(call.Value([&](whorlix::Module& m) { return m.Verify(which, events); }));
        },
        py::arg("id"), py::kw_only(), py::arg("on_prompt") = py::none(),
        "Captures a finger and compares it with the ID's template: a Match, or ModuleRefused when it differs "
        "(OperationDeclined when the ID holds no template).");

    module.def(
        "identify",
        [](ModuleObject& self, const py::object& onPrompt) {
            Call call(self);
            const whorlix::Events events = call.Events(onPrompt);
            return MatchValue(call.Value([&events](whorlix::Module& m) { return m.Identify(events); }));
        },
        py::kw_only(), py::arg("on_prompt") = py::none(),
        "Captures a finger and looks for it among every template: a Match, or ModuleRefused when none "
        "matches.");

    module.def(
        "identify_template",
        [](ModuleObject& self, const py::buffer& data) {
            // The template is read from the Python buffer here, while the GIL is still held,
            // before Call releases it.
            const whorlix::Template bytes = BytesOf(data);
            Call call(self);
            return MatchValue(call.Value([&bytes](whorlix::Module& m) { return m.IdentifyTemplate(bytes); }));
        },
        py::arg("data"), "Looks for a template (TEMPLATE_SIZE bytes) among every template of the module.");

    // __iter__ returns the object itself, so it works in a for loop; Next either returns a Match
    // or raises, never StopIteration, so the loop ends only by break or an exception.
    py::class_<IdentifyLoop>(m, "IdentifyLoop", "The fingers identify_loop() identifies, one Match each.")
        .def(
            "__iter__", [](py::object self) { return self; }, "Returns the loop itself.")
        .def("__next__", &IdentifyLoop::Next, "Waits for the next finger the module finds; its Match.");

    // Only checks the callbacks and builds the loop object; no module operation starts until the
    // first __next__.
    module.def(
        "identify_loop",
        [](ModuleObject& self, py::object onPrompt, py::object onUnmatched) {
            CheckCallable(onPrompt, "on_prompt");
            CheckCallable(onUnmatched, "on_unmatched");
            return IdentifyLoop(self, std::move(onPrompt), std::move(onUnmatched));
        },
        py::kw_only(), py::arg("on_prompt") = py::none(), py::arg("on_unmatched") = py::none(),
        py::keep_alive<0, 1>(),
        R"(Identifies finger after finger, yielding a Match for each finger found, until the caller stops.

A finger the module does not find (or cannot read) is passed to on_unmatched(error), a ModuleRefused, and
the loop waits for the next one; any other failure ends the loop with its exception. on_unmatched runs while
the loop holds the module: it may cancel() it, but not start another operation. Nothing runs between two
fingers: break out of the loop (or cancel() from another thread) to end it.)");

    module.def(
        "is_finger_pressed",
        [](ModuleObject& self) {
            Call call(self);
            // Goes through Call like the others, so it is refused from inside a callback of the
            // same module and runs without the GIL.
            return call.Value([](whorlix::Module& m) { return m.IsFingerPressed(); });
        },
        "Whether a finger lies on the sensor now.");

    module.def(
        "capture_image",
        [](ModuleObject& self, const py::object& onPrompt) {
            Call call(self);
            const whorlix::Events events = call.Events(onPrompt);
            const whorlix::Image image =
                call.Value([&events](whorlix::Module& m) { return m.CaptureImage(events); });
            // Width and height come from the image; its pixel bytes become a Python bytes object.
            return PyTypes().image(image.width, image.height, Bytes(image.pixels));
        },
        py::kw_only(), py::arg("on_prompt") = py::none(),
        "Captures a finger and brings its image over: an Image of grey pixels, top row first.");
}

}  // namespace whorlix_python
