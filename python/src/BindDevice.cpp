// SPDX-License-Identifier: Apache-2.0
#include <pybind11/stl/filesystem.h>

#include <filesystem>

#include "Arguments.h"
#include "Bind.h"
#include "Call.h"
#include "Types.h"
#include "Values.h"

namespace whorlix_python {

// Binds each device operation as a method that makes a Call and passes one library operation to
// call.Value.
void BindDevice(ModuleClass& module) {
    module.def(
        "test_connection",
        [](ModuleObject& self) {
            Call call(self);
            call.Value([](whorlix::Module& m) { return m.TestConnection(); });
        },
        "Checks that the module answers; raises LinkError when it does not.");

    // The yardstick of what a call from Python costs (bench/python_exchange_ratio.py): the same connection
    // tests, looped in C++ on the same link, with the GIL released once.
    module.def(
        "_repeat_test_connection",
        [](ModuleObject& self, int count) {
            // The loop stops at the first failing test and returns that Status. A count of 0 or
            // less runs no test and returns the default success.
            Call call(self);
            call.Value([count](whorlix::Module& m) {
                whorlix::Status status;
                for (int i = 0; i < count && status.Ok(); ++i) {
                    status = m.TestConnection();
                }
                return status;
            });
        },
        py::arg("count"), "Runs count connection tests in C++: what test_connection() costs without Python.");

    module.def(
        "device_info",
        [](ModuleObject& self) {
            Call call(self);
            const whorlix::DeviceInfo info =
                call.Value([](whorlix::Module& m) { return m.ReadDeviceInfo(); });
            // Both strings are converted to Python text for the DeviceInfo fields.
            return PyTypes().deviceInfo(Text(info.info), Text(info.serialNumber));
        },
        "What the module says of itself: DeviceInfo with .info and .serial_number.");

    module.def(
        "write_serial_number",
        [](ModuleObject& self, const std::string& text) {
            Call call(self);
            // The string is passed by reference to the library as it is; the 16-byte limit is not
            // checked here.
            call.Value([&text](whorlix::Module& m) { return m.WriteSerialNumber(text); });
        },
        py::arg("text"),
        "Sets the module's serial number: 16 bytes at most (str as UTF-8, or bytes as they are).");

    module.def(
        "parameters",
        [](ModuleObject& self) {
            Call call(self);
            const whorlix::Parameters p = call.Value([](whorlix::Module& m) { return m.ReadParameters(); });
            // A baud of 0 becomes None. Any other value, e.g. 57600, is passed on as an int.
            return PyTypes().parameters(p.deviceId, p.securityLevel, p.duplicationCheck, p.baudRate,
                                        p.autoLearn, p.baud != 0 ? py::object(py::int_(p.baud)) : py::none());
        },
        "The module's parameters, as Parameters.");

    module.def(
        "set_parameter",
        [](ModuleObject& self, long long parameter, long long value) {
            // The parameter must fit an int and is cast to Parameter. The value must fit uint32_t,
            // so -1 raises InvalidArgument before anything is sent.
            const auto which = static_cast<whorlix::Parameter>(Narrow<int>(parameter, "parameter"));
            const auto number = Narrow<uint32_t>(value, "value");
            Call call(self);
            call.Value([&](whorlix::Module& m) { return m.SetParameter(which, number); });
        },
        py::arg("parameter"), py::arg("value"),
        "Sets one parameter (a Parameter). A new baud rate (Parameter.BAUD_RATE, 1 to 8) is followed: the "
        "port opens again at that rate.");

    module.def(
        "adjust_sensor",
        [](ModuleObject& self, const py::object& onPrompt) {
            Call call(self);
            // Only the prompt callback is wired here; this operation reports no progress.
            const whorlix::Events events = call.Events(onPrompt);
            call.Value([&events](whorlix::Module& m) { return m.AdjustSensor(events); });
        },
        py::kw_only(), py::arg("on_prompt") = py::none(),
        "Has the module adjust its sensor, which must be left free; this may take many seconds. "
        "on_prompt(text) tells what is being done.");

    module.def(
        "enter_standby",
        [](ModuleObject& self) {
            Call call(self);
            call.Value([](whorlix::Module& m) { return m.EnterStandby(); });
        },
        "Puts the module into standby.");

    module.def(
        "upgrade_firmware",
        [](ModuleObject& self, const std::filesystem::path& path) {
            Call call(self);
            // The path is passed to the library as a string; reading the file is left to
            // UpgradeFirmware.
            call.Value([&path](whorlix::Module& m) { return m.UpgradeFirmware(path.string()); });
        },
        py::arg("path"), "Sends a firmware image file to the module; FileError when it cannot be read.");
}

}  // namespace whorlix_python
