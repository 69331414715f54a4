// SPDX-License-Identifier: Apache-2.0
#include <memory>
#include <optional>

#include "Arguments.h"
#include "Bind.h"
#include "Errors.h"

namespace whorlix_python {

namespace {

// Bound as the Simulator constructor; the start runs without the GIL, and Take raises a failed
// start as its exception before any SimulatorObject exists.
std::unique_ptr<SimulatorObject> Start(long long capacity, bool autoFinger) {
    whorlix::SimulatorOptions options;
    options.capacity = Narrow<int>(capacity, "capacity");
    options.autoFinger = autoFinger;
    std::optional<whorlix::Result<whorlix::Simulator>> started;
    {
        const py::gil_scoped_release release;
        started.emplace(whorlix::Simulator::Start(options));
    }
    return std::make_unique<SimulatorObject>(Take(std::move(*started)));
}

// Runs the call on the running simulator with the GIL released (it may wait for the simulator's own lock);
// the simulator is held meanwhile, should another thread stop it.
template <typename Body>
auto Released(const SimulatorObject& self, Body&& body) {
    // This shared_ptr keeps the simulator alive if another thread stops it while the body runs
    // without the GIL; the body's result, or void, is passed through.
    const std::shared_ptr<whorlix::Simulator> simulator = self.Shared();
    const py::gil_scoped_release release;
    return body(*simulator);
}

}  // namespace

void BindSimulator(SimulatorClass& simulator) {
    const whorlix::SimulatorOptions defaults;
    // Defaults come from a default SimulatorOptions, so the Python defaults always match the
    // library's.
    simulator.def(py::init(&Start), py::arg("capacity") = defaults.capacity,
                  py::arg("auto_finger") = defaults.autoFinger,
                  "Starts serving a simulated module whose highest template ID is capacity (1 to 5000).");

    simulator.def_property_readonly(
        "port", [](const SimulatorObject& self) { return self.Get().Port(); },
        "The pseudo-terminal to open as a serial port (at 115200 baud until its baud rate is set).");
    simulator.def_property_readonly(
        "template_count",
        [](const SimulatorObject& self) {
            // Goes through Released because reading the count may wait for the simulator's own
            // lock.
            return Released(self, [](whorlix::Simulator& sim) { return sim.TemplateCount(); });
        },
        "The templates it holds.");
    simulator.def_property_readonly("running", &SimulatorObject::Running, "False once stopped.");

    simulator.def(
        "press_finger",
        [](const SimulatorObject& self, long long finger) {
            // Finger numbers only tell fingers apart; Narrow bounds the number to uint32_t before
            // the simulator sees it.
            const auto which = Narrow<uint32_t>(finger, "finger");
            Released(self, [which](whorlix::Simulator& sim) { sim.PressFinger(which); });
        },
        py::arg("finger") = 1, "Lays a finger on the sensor; each number is another finger.");
    simulator.def(
        "lift_finger",
        [](const SimulatorObject& self) {
            Released(self, [](whorlix::Simulator& sim) { sim.LiftFinger(); });
        },
        "Takes the finger off the sensor.");

    simulator.def(
        "set_silent",
        [](const SimulatorObject& self, bool silent) {
            // This and the fault calls below act on the serial line only; clear_faults undoes
            // silence, a late answer and a hang-up.
            Released(self, [silent](whorlix::Simulator& sim) { sim.SetSilent(silent); });
        },
        py::arg("silent"), "Serial line: answers nothing while silent.");
    simulator.def(
        "answer_late",
        [](const SimulatorObject& self, long long ms) {
            const auto late = Narrow<uint32_t>(ms, "ms");
            Released(self, [late](whorlix::Simulator& sim) { sim.AnswerLate(late); });
        },
        py::arg("ms"), "Serial line: answers the next command this many milliseconds late.");
    simulator.def(
        "hang_up_after",
        [](const SimulatorObject& self, long long packets) {
            const auto after = Narrow<uint32_t>(packets, "packets");
            // Counts packets from now; 0 hangs up immediately.
            Released(self, [after](whorlix::Simulator& sim) { sim.HangUpAfter(after); });
        },
        py::arg("packets"), "Serial line: hangs the line up after this many more packets (0: now).");
    simulator.def(
        "clear_faults",
        [](const SimulatorObject& self) {
            Released(self, [](whorlix::Simulator& sim) { sim.ClearFaults(); });
        },
        "Serial line: ends the faults (silence, a late answer, a hang-up).");

    // Stopping drops this object's hold; a module opened over USB keeps its own shared_ptr until
    // it is closed.
    simulator.def(
        "stop", &SimulatorObject::Stop,
        "Stops serving: a module opened on its serial line then finds the line gone. A module opened "
        "on its USB drive keeps it until that module is closed.");
    simulator.def(
        "__enter__", [](py::object self) { return self; }, "Returns the simulator itself.");
    simulator.def(
        "__exit__",
        [](SimulatorObject& self, const py::object&, const py::object&, const py::object&) {
            // Returning false lets any exception from the with block propagate after the stop.
            self.Stop();
            return false;
        },
        py::arg("exc_type"), py::arg("exc_value"), py::arg("traceback"), "Stops it; exceptions go on.");
    simulator.def(
        "__repr__",
        [](const SimulatorObject& self) {
            // The port is read only while running; a stopped simulator shows a fixed text.
            return self.Running() ? "<whorlix.Simulator " + self.Get().Port() + ">"
                                  : std::string("<whorlix.Simulator stopped>");
        },
        "Its terminal while it runs.");
}

}  // namespace whorlix_python
