// SPDX-License-Identifier: Apache-2.0
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "Arguments.h"
#include "Bind.h"
#include "Call.h"
#include "Errors.h"

namespace whorlix_python {

namespace {

// Turns the Python arguments into OpenOptions, opens the module with the GIL released, and wraps
// it in a ModuleObject; Narrow is given each argument's Python keyword name.
std::unique_ptr<ModuleObject> Open(const std::optional<std::filesystem::path>& port, long long baud, bool usb,
                                   long long deviceId, long long capacity, const SimulatorObject* simulator) {
    whorlix::OpenOptions options;
    options.transport = usb ? whorlix::Transport::Usb : whorlix::Transport::Serial;
    // None leaves the port empty; over USB that means the first module found on any drive.
    options.port = port ? port->string() : std::string();
    options.baud = Narrow<uint32_t>(baud, "baud");
    options.deviceId = Narrow<uint8_t>(deviceId, "device_id");
    options.capacity = Narrow<int>(capacity, "capacity");
    // Held while the module opens on it, with the GIL released: another thread may stop it meanwhile.
    std::shared_ptr<whorlix::Simulator> simulated;
    if (simulator != nullptr) {
        simulated = simulator->Shared();
        options.simulator = simulated.get();
        // A serial open with a simulator and no port uses the simulator's pseudo-terminal; over
        // USB the port stays as given.
        if (options.port.empty() && !usb) {
            options.port = simulated->Port();
        }
    }
    std::string where = options.port;
    // Only the label for __repr__: a simulated USB open gives "USB (simulated)", a USB open on
    // "/dev/sg2" gives "USB /dev/sg2", and a USB open with no port gives "USB".
    if (usb) {
        where = simulator != nullptr   ? "USB (simulated)"
                : options.port.empty() ? "USB"
                                       : "USB " + options.port;
    }
    // Ctrl+C while the module is reached gives up the opening. Held by the check, which the module keeps
    // until the module object sets its own.
    const auto interrupted = std::make_shared<std::exception_ptr>();
    // The thread is noted now, on the caller's thread, which is the one the library runs the check
    // on; the shared exception_ptr lets both the lambda and this frame see what a handler raised.
    options.interruptCheck = [interrupted, onMainThread = OnMainThread()] {
        return SignalRaised(onMainThread, *interrupted);
    };
    std::optional<whorlix::Result<whorlix::Module>> opened;
    {
        const py::gil_scoped_release release;
        // The optional lets the Result be made inside the GIL-released scope and used after it.
        opened.emplace(whorlix::Module::Open(options));
    }
    // A Ctrl+C is raised before the open's own result is looked at; exchange also clears the kept
    // exception.
    if (*interrupted) {
        std::rethrow_exception(std::exchange(*interrupted, nullptr));
    }
    // Over USB the link reaches the simulator's drive until closed; over the serial line only its terminal.
    return std::make_unique<ModuleObject>(Take(std::move(*opened)), usb ? simulated : nullptr,
                                          std::move(where));
}

}  // namespace

void BindOpen(py::module_& m, ModuleClass& module) {
    // A default OpenOptions supplies the Python defaults, so they always match the library's.
    const whorlix::OpenOptions defaults;
    m.def("open", &Open, py::arg("port") = py::none(), py::kw_only(), py::arg("baud") = defaults.baud,
          py::arg("usb") = false, py::arg("device_id") = defaults.deviceId,
          py::arg("capacity") = defaults.capacity, py::arg("simulator") = py::none(),
          R"(Opens a module and checks that it answers.

port: the serial port (/dev/ttyUSB0, or COM1 for /dev/ttyS0); with usb=True, the drive's node
(/dev/sg2, see list_usb_drives()), or None for the first module found on any drive.
baud: the rate the module's serial line is set to, 9600 to 921600.
device_id: the device ID the packets are addressed to (0 reaches any module).
capacity: the module's highest template ID; 0 asks the module.
simulator: a whorlix.Simulator to reach instead of a port: its terminal, or its drive with usb=True.

Raises LinkError when the module cannot be reached, InvalidArgument for a value it does not take.)");

    module.def("close", &ModuleObject::Close,
               "Closes the port or drive, after stopping an operation another thread runs; every operation "
               "then raises LinkError. Closing again does nothing.");
    module.def_property_readonly(
        "is_open", [](const ModuleObject& self) { return self.Get().IsOpen(); }, "False once closed.");
    module.def_property_readonly(
        "capacity", [](const ModuleObject& self) { return self.Get().Capacity(); },
        "The module's highest template ID.");
    // Makes no Call, so unlike other operations it is allowed from a callback of the same module
    // and never refused as nested.
    module.def(
        "cancel", [](ModuleObject& self) { self.Get().Cancel(); },
        "Ends the operation running now (from another thread or a callback), or else the next one to "
        "start, within 100 ms: it raises Cancelled. Safe from any thread.");
    module.def(
        "__enter__", [](py::object self) { return self; }, "Returns the module itself.");
    // Returning false lets any exception from the with block propagate after the close.
    module.def(
        "__exit__",
        [](ModuleObject& self, const py::object&, const py::object&, const py::object&) {
            self.Close();
            return false;
        },
        py::arg("exc_type"), py::arg("exc_value"), py::arg("traceback"),
        "Closes the module; exceptions go on.");
    module.def(
        "__repr__",
        [](const ModuleObject& self) {
            // For example "<whorlix.Module /dev/ttyUSB0, capacity 200>" while open, or
            // "<whorlix.Module /dev/ttyUSB0, closed>" after close().
            return "<whorlix.Module " + self.Where() +
                   (self.Get().IsOpen() ? ", capacity " + std::to_string(self.Get().Capacity()) + ">"
                                        : ", closed>");
        },
        "Where the module was opened, and its capacity while open.");
}

}  // namespace whorlix_python
