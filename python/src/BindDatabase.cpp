// SPDX-License-Identifier: Apache-2.0
#include <pybind11/stl.h>

#include "Arguments.h"
#include "Bind.h"
#include "Call.h"
#include "Types.h"
#include "Values.h"

namespace whorlix_python {

namespace {

// templates(): the IDs listed when it was made, each template read when its turn comes.
class TemplateIterator {
public:
    // Holds the ModuleObject by reference; templates() ties the module's life to the iterator so
    // the reference stays valid.
    TemplateIterator(ModuleObject& module, std::vector<int> ids) : m_module(module), m_ids(std::move(ids)) {}

    // Each step makes its own Call and one ReadTemplate. The IDs are those listed when the
    // iterator was made, so later changes to the module do not alter which IDs are visited.
    py::object Next() {
        // Once exhausted, m_next stays at the end, so every further call raises StopIteration
        // again.
        if (m_next == m_ids.size()) {
            throw py::stop_iteration();
        }
        // The index advances before the read, so if this read raises, the next call moves on to
        // the following ID.
        const int id = m_ids[m_next++];
        Call call(m_module);
        const whorlix::Template bytes = call.Value([id](whorlix::Module& m) { return m.ReadTemplate(id); });
        return PyTypes().templateEntry(id, Bytes(bytes));
    }

private:
    ModuleObject& m_module;
    std::vector<int> m_ids;
    size_t m_next = 0;
};

}  // namespace

void BindDatabase(py::module_& m, ModuleClass& module) {
    module.def(
        "count_templates",
        [](ModuleObject& self) {
            Call call(self);
            return call.Value([](whorlix::Module& m) { return m.CountTemplates(); });
        },
        "The number of templates the module holds.");

    module.def(
        "list_templates",
        [](ModuleObject& self) {
            Call call(self);
            return call.Value([](whorlix::Module& m) { return m.ListTemplates(); });
        },
        "The IDs that hold a template, ascending.");

    // Registered before templates() so that pybind11 knows the type it returns.
    py::class_<TemplateIterator>(m, "TemplateIterator",
                                 "The templates of templates(), as TemplateEntry (id, data) pairs.")
        .def(
            "__iter__", [](py::object self) { return self; }, "Returns the iterator itself.")
        .def("__next__", &TemplateIterator::Next, "Reads the next template from the module.");

    // The ID list is read once here. keep_alive<0, 1> keeps the module object alive while the
    // returned iterator lives.
    module.def(
        "templates",
        [](ModuleObject& self) {
            Call call(self);
            return TemplateIterator(self, call.Value([](whorlix::Module& m) { return m.ListTemplates(); }));
        },
        py::keep_alive<0, 1>(),
        "Every template, as TemplateEntry (id, data) pairs ascending by ID: the IDs are listed now, and each "
        "template read from the module as the iteration reaches it.");

    module.def(
        "is_enrolled",
        [](ModuleObject& self, long long id) {
            // Narrowing happens before the Call, so an ID beyond int's range raises
            // InvalidArgument without any exchange. Range checks within int are left to the
            // library.
            const int which = Narrow<int>(id, "id");
            Call call(self);
            return call.Value([which](whorlix::Module& m) { return m.IsEnrolled(which); });
        },
        py::arg("id"), "Whether the ID holds a template.");

    module.def(
        "find_empty_id",
        [](ModuleObject& self) {
            Call call(self);
            return call.Value([](whorlix::Module& m) { return m.FindEmptyId(); });
        },
        "The first ID that holds no template.");

    module.def(
        "read_template",
        [](ModuleObject& self, long long id) {
            const int which = Narrow<int>(id, "id");
            Call call(self);
            // The template is handed to Python as bytes.
            return Bytes(call.Value([which](whorlix::Module& m) { return m.ReadTemplate(which); }));
        },
        py::arg("id"), "The ID's template, TEMPLATE_SIZE bytes.");

    module.def(
        "write_template",
        [](ModuleObject& self, long long id, const py::buffer& data) {
            const int which = Narrow<int>(id, "id");
            // The data is copied out of the buffer before the Call, so the Python object is not
            // read during the exchange.
            const whorlix::Template bytes = BytesOf(data);
            Call call(self);
            call.Value([&](whorlix::Module& m) { return m.WriteTemplate(which, bytes); });
        },
        py::arg("id"), py::arg("data"), "Stores a template (TEMPLATE_SIZE bytes) under the ID.");

    module.def(
        "delete",
        [](ModuleObject& self, long long id) {
            const int which = Narrow<int>(id, "id");
            Call call(self);
            call.Value([which](whorlix::Module& m) { return m.Delete(which); });
        },
        py::arg("id"), "Deletes the ID's template.");

    module.def(
        "delete_range",
        [](ModuleObject& self, long long first, long long last) {
            // Both ends are narrowed separately, and the error names the argument that failed.
            // Their order and the module's range are left to the library.
            const int from = Narrow<int>(first, "first");
            const int to = Narrow<int>(last, "last");
            Call call(self);
            call.Value([from, to](whorlix::Module& m) { return m.DeleteRange(from, to); });
        },
        py::arg("first"), py::arg("last"), "Deletes the templates of the IDs first to last, both included.");

    module.def(
        "delete_all",
        [](ModuleObject& self) {
            Call call(self);
            call.Value([](whorlix::Module& m) { return m.DeleteAll(); });
        },
        "Deletes every template of the module.");
}

}  // namespace whorlix_python
