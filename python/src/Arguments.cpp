// SPDX-License-Identifier: Apache-2.0
#include "Arguments.h"

namespace whorlix_python {

void CheckCallable(const py::object& callback, const char* name) {
    if (!callback.is_none() && PyCallable_Check(callback.ptr()) == 0) {
        throw py::type_error(std::string(name) + " must be callable or None");
    }
}

std::vector<uint8_t> BytesOf(const py::buffer& data) {
    Py_buffer view;
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) {
        throw py::error_already_set();
    }
    const auto* bytes = static_cast<const uint8_t*>(view.buf);
    std::vector<uint8_t> copy(bytes, bytes + view.len);
    PyBuffer_Release(&view);
    return copy;
}

}  // namespace whorlix_python
