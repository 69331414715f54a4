// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <memory>
#include <string>

#include "whorlix/Module.h"
#include "whorlix/Simulator.h"

namespace whorlix_python {

// What a Python whorlix.Module holds: the library's module, for as long as the Python object lives (close()
// closes it but keeps the object, so that a thread still inside an operation never meets a destroyed one).
class ModuleObject {
public:
    // simulator: the simulated module whose drive the link reaches over USB, kept until closed.
    ModuleObject(whorlix::Module module, std::shared_ptr<whorlix::Simulator> simulator, std::string where);
    // Closes with the GIL released.
    ~ModuleObject();
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;

    whorlix::Module& Get() { return m_module; }
    const whorlix::Module& Get() const { return m_module; }
    // Stops an operation of another thread, waits for it, and closes; with the GIL held on entry.
    void Close();
    // Where it was opened, "/dev/ttyUSB0" or "USB /dev/sg2".
    const std::string& Where() const { return m_where; }

private:
    // Before the module: destroyed after it.
    std::shared_ptr<whorlix::Simulator> m_simulator;
    whorlix::Module m_module;
    std::string m_where;
};

}  // namespace whorlix_python
