// SPDX-License-Identifier: Apache-2.0
#include "Arguments.h"

namespace whorlix_python {

// None means no callback is wanted. Anything else must pass PyCallable_Check, so a bad callback
// raises TypeError before any operation on the module begins.
void CheckCallable(const py::object& callback, const char* name) {
    if (!callback.is_none() && PyCallable_Check(callback.ptr()) == 0) {
        throw py::type_error(std::string(name) + " must be callable or None");
    }
}

namespace {

// A buffer's bytes, held while it lives and released on every way out.
class BufferView {
public:
    // PyBUF_SIMPLE asks for one contiguous run of bytes. An object that cannot give it leaves a
    // Python error set, which is raised as it stands.
    explicit BufferView(const py::buffer& data) {
        if (PyObject_GetBuffer(data.ptr(), &m_view, PyBUF_SIMPLE) != 0) {
            throw py::error_already_set();
        }
    }
    // Releasing in the destructor gives the buffer back even when the copy in BytesOf throws.
    ~BufferView() { PyBuffer_Release(&m_view); }
    BufferView(const BufferView&) = delete;
    BufferView& operator=(const BufferView&) = delete;

    const uint8_t* begin() const { return static_cast<const uint8_t*>(m_view.buf); }
    const uint8_t* end() const { return begin() + m_view.len; }

private:
    Py_buffer m_view{};
};

}  // namespace

// The bytes are copied into the vector, so the result outlives the view, which releases the buffer
// on return.
std::vector<uint8_t> BytesOf(const py::buffer& data) {
    const BufferView view(data);
    return std::vector<uint8_t>(view.begin(), view.end());
}

}  // namespace whorlix_python
