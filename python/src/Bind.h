// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <pybind11/pybind11.h>

#include "ModuleObject.h"
#include "SimulatorObject.h"

// Each file binds one part of the library; PythonModule.cpp calls them in turn.
namespace whorlix_python {

namespace py = pybind11;

using ModuleClass = py::class_<ModuleObject>;
using SimulatorClass = py::class_<SimulatorObject>;

// Module-level functions and constants: the version, the ports present.
void BindLibrary(py::module_& m);
void BindSimulator(SimulatorClass& simulator);
// open() and the module's own life: close, context manager, cancel.
void BindOpen(py::module_& m, ModuleClass& module);
// The module itself: connection, information, parameters, sensor, firmware.
void BindDevice(ModuleClass& module);
// A finger on the sensor: enroll, verify, identify, images.
void BindFinger(py::module_& m, ModuleClass& module);
// The template database.
void BindDatabase(py::module_& m, ModuleClass& module);
// Backups: of a module, and the files themselves.
void BindBackup(py::module_& m, ModuleClass& module);

}  // namespace whorlix_python
