// SPDX-License-Identifier: Apache-2.0
#include "ModuleObject.h"

#include <pybind11/pybind11.h>

#include "Call.h"

namespace whorlix_python {

ModuleObject::ModuleObject(whorlix::Module module, std::shared_ptr<whorlix::Simulator> simulator,
                           std::string where)
    : m_simulator(std::move(simulator)), m_module(std::move(module)), m_where(std::move(where)) {
    m_module.SetInterruptCheck([this] { return Call::InterruptRequested(*this); });
}

ModuleObject::~ModuleObject() {
    const py::gil_scoped_release release;
    m_module.Close();
    m_simulator.reset();
}

void ModuleObject::Close() {
    Call::RefuseNested(*this);
    // Kept until the module is closed: an operation of another thread may still be using the drive.
    std::shared_ptr<whorlix::Simulator> simulator = std::move(m_simulator);
    const py::gil_scoped_release release;
    m_module.Close();
    simulator.reset();
}

}  // namespace whorlix_python
