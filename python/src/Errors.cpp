// SPDX-License-Identifier: Apache-2.0
#include "Errors.h"

#include "Types.h"
#include "Values.h"

namespace whorlix_python {

namespace {

py::handle ClassOf(whorlix::ErrorKind kind) {
    const Types& types = PyTypes();
    switch (kind) {
        case whorlix::ErrorKind::Refused:
            return types.moduleRefused;
        case whorlix::ErrorKind::Declined:
            return types.operationDeclined;
        case whorlix::ErrorKind::LinkFailed:
        case whorlix::ErrorKind::NotOpen:
            return types.linkError;
        case whorlix::ErrorKind::Stopped:
            return types.cancelled;
        case whorlix::ErrorKind::File:
            return types.fileError;
        case whorlix::ErrorKind::Argument:
            return types.invalidArgument;
        case whorlix::ErrorKind::Busy:
            return types.busyError;
    }
    // A kind of a later library than these bindings know.
    return types.whorlixError;
}

// The ErrorKind member of the library's name for the kind; None for a name these bindings do not know.
py::object KindOf(whorlix::ErrorKind kind) {
    try {
        return PyTypes().errorKind(whorlix::ErrorKindName(kind));
    } catch (py::error_already_set& unknown) {
        if (!unknown.matches(PyExc_ValueError)) {
            throw;
        }
        return py::none();
    }
}

}  // namespace

py::object ErrorObject(const whorlix::Error& error) {
    using namespace pybind11::literals;
    return ClassOf(error.kind)(Text(error.text), "code"_a = error.code, "kind"_a = KindOf(error.kind));
}

void RaiseError(const whorlix::Error& error) {
    const py::object exception = ErrorObject(error);
    PyErr_SetObject(exception.get_type().ptr(), exception.ptr());
    throw py::error_already_set();
}

void RaiseInvalidArgument(const std::string& text) {
    RaiseError(whorlix::Error{whorlix::ErrorKind::Argument, 0, text});
}

}  // namespace whorlix_python
