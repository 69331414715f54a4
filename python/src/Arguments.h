// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Errors.h"

namespace whorlix_python {

namespace py = pybind11;

// Integers come in as Python's, of any size: one the library's type cannot hold is refused as
// InvalidArgument (a ValueError), as the library refuses values out of its range, rather than as the
// TypeError pybind11 would give for an argument it cannot convert.
template <typename T>
T Narrow(long long value, const char* name) {
    if (!std::in_range<T>(value)) {
        RaiseInvalidArgument(std::string(name) + ": " + std::to_string(value) + " is out of range");
    }
    return static_cast<T>(value);
}

// Raises TypeError unless the callback is callable or None.
void CheckCallable(const py::object& callback, const char* name);

// The bytes of a bytes-like object (bytes, bytearray, a contiguous memoryview).
std::vector<uint8_t> BytesOf(const py::buffer& data);

}  // namespace whorlix_python
