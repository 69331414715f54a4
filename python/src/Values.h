// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace whorlix_python {

namespace py = pybind11;

// The library's text as str. Texts from the module (its information, its serial number) may hold bytes
// that are not UTF-8: those become U+FFFD rather than fail the operation that read them.
py::str Text(const std::string& text);
py::bytes Bytes(const std::vector<uint8_t>& bytes);

}  // namespace whorlix_python
