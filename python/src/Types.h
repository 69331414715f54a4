// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <pybind11/pybind11.h>

namespace whorlix_python {

namespace py = pybind11;

// The classes of whorlix._types (plain Python) that the bindings build their values and exceptions from.
struct Types {
    py::handle errorKind;
    py::handle parameter;
    py::handle restorePolicy;

    py::handle whorlixError;
    py::handle linkError;
    py::handle moduleRefused;
    py::handle operationDeclined;
    py::handle cancelled;
    py::handle busyError;
    py::handle fileError;
    py::handle invalidArgument;

    py::handle deviceInfo;
    py::handle parameters;
    py::handle match;
    py::handle image;
    py::handle templateEntry;
    py::handle backupSummary;
    py::handle restoreSummary;
    py::handle backupContents;
    py::handle serialPortInfo;
};

// Imports whorlix._types once, when the module is loaded.
void LoadTypes();
const Types& PyTypes();

}  // namespace whorlix_python
