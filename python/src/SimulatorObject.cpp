// SPDX-License-Identifier: Apache-2.0
#include "SimulatorObject.h"

#include <pybind11/pybind11.h>

#include "Errors.h"

namespace whorlix_python {

// Held through a shared_ptr so that Shared() can hand a module on the simulator's drive the same
// object. The simulator then ends only when the last holder lets go.
SimulatorObject::SimulatorObject(whorlix::Simulator simulator)
    : m_simulator(std::make_shared<whorlix::Simulator>(std::move(simulator))) {}

SimulatorObject::~SimulatorObject() {
    // Dropping the last reference stops the simulator. That happens with the GIL released, so
    // other Python threads keep running meanwhile.
    const py::gil_scoped_release release;
    m_simulator.reset();
}

whorlix::Simulator& SimulatorObject::Get() const {
    return *Shared();
}

const std::shared_ptr<whorlix::Simulator>& SimulatorObject::Shared() const {
    // Null after Stop(), so Get() and Shared() raise NotOpen alike.
    if (!m_simulator) {
        RaiseError(whorlix::Error{whorlix::ErrorKind::NotOpen, 0, "the simulator is stopped"});
    }
    return m_simulator;
}

void SimulatorObject::Stop() {
    // Moved out while the GIL is still held, so m_simulator is already null and Running() false
    // before the GIL is released for the reset.
    std::shared_ptr<whorlix::Simulator> simulator = std::move(m_simulator);
    const py::gil_scoped_release release;
    simulator.reset();
}

}  // namespace whorlix_python
