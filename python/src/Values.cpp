// SPDX-License-Identifier: Apache-2.0
#include "Values.h"

namespace whorlix_python {

py::str Text(const std::string& text) {
    // The copy is bounded by size(), so embedded zero bytes are kept.
    PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (decoded == nullptr) {
        // Null means Python already set an exception; error_already_set carries it to the caller.
        throw py::error_already_set();
    }
    // Takes over the new reference from PyUnicode_DecodeUTF8 without adding one.
    return py::reinterpret_steal<py::str>(decoded);
}

py::bytes Bytes(const std::vector<uint8_t>& bytes) {
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace whorlix_python
