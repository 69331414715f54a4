// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <memory>

#include "whorlix/Simulator.h"

namespace whorlix_python {

// What a Python whorlix.Simulator holds. A module opened on its drive (USB) shares it, since its link uses
// the drive: the simulator then stops once both let go.
class SimulatorObject {
public:
    explicit SimulatorObject(whorlix::Simulator simulator);
    // Stops with the GIL released.
    ~SimulatorObject();
    SimulatorObject(const SimulatorObject&) = delete;
    SimulatorObject& operator=(const SimulatorObject&) = delete;

    // The running simulator; raises LinkError once stopped.
    whorlix::Simulator& Get() const;
    const std::shared_ptr<whorlix::Simulator>& Shared() const;
    bool Running() const { return m_simulator != nullptr; }
    // With the GIL held on entry.
    void Stop();

private:
    std::shared_ptr<whorlix::Simulator> m_simulator;
};

}  // namespace whorlix_python
