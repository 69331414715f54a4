// SPDX-License-Identifier: Apache-2.0
// whorlix._whorlix: the compiled part of the whorlix package, which re-exports it.
#include "Bind.h"
#include "Call.h"
#include "Types.h"

// Each Bind function receives the objects it fills in. The two class objects are made before the
// Bind calls that take them, since those calls add the methods and functions to them.
PYBIND11_MODULE(_whorlix, m) {
    using namespace whorlix_python;
    m.doc() = "The library's bindings; use them through the whorlix package.";
    // Imports whorlix._types before any binding runs, so the handles that values and exceptions
    // are built from are set by the time Python code can call in. That package module must be
    // importable at this point.
    LoadTypes();
    // Runs while _whorlix is being imported, so the thread doing the import is the one noted.
    Call::NoteMainThread();

    BindLibrary(m);
    SimulatorClass simulator(m, "Simulator",
                             R"(A simulated module in this process, to try code without hardware.

It is served on a pseudo-terminal (open(sim.port), or open(simulator=sim)) and as a USB drive
(open(usb=True, simulator=sim)). A finger lands on its sensor a moment after the sensor is switched on,
lifts once captured and lands again; auto_finger=False leaves that to press_finger() and lift_finger().
Usable as a context manager, which stops it.)");
    BindSimulator(simulator);
    // Only the class object is made here; BindOpen gets it together with m, and BindDevice through
    // BindBackup then add the operations to it.
    ModuleClass module(m, "Module", R"(One fingerprint module, opened with whorlix.open().

Each operation returns once the module has answered, and raises a WhorlixError when it fails. Other
Python threads run meanwhile; one operation at a time runs on a module (another thread gets BusyError).
Prompts and progress callbacks are called on the thread running the operation; one that raises stops
the operation, and its exception reaches the caller. Ctrl+C stops an operation of the main thread.
Usable as a context manager, which closes it.)");
    BindOpen(m, module);
    BindDevice(module);
    BindFinger(m, module);
    BindDatabase(m, module);
    BindBackup(m, module);
}
