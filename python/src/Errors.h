// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <utility>

#include "whorlix/Result.h"

namespace whorlix_python {

namespace py = pybind11;

// The library's Error as the exception of its kind (whorlix.LinkError, ...), carrying code, text and kind.
py::object ErrorObject(const whorlix::Error& error);
// Raises it: sets the Python error and throws, for pybind11 to hand it to the caller.
[[noreturn]] void RaiseError(const whorlix::Error& error);
// A value the bindings refuse before the library sees it (an ID past any int): InvalidArgument.
[[noreturn]] void RaiseInvalidArgument(const std::string& text);

// The value of an operation, or its error raised.
template <typename T>
T Take(whorlix::Result<T>&& result) {
    if (!result.Ok()) {
        RaiseError(result.Failure());
    }
    return std::move(result).Value();
}

inline void Take(whorlix::Status&& status) {
    if (!status.Ok()) {
        RaiseError(status.Failure());
    }
}

}  // namespace whorlix_python
