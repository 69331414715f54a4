// SPDX-License-Identifier: Apache-2.0
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>

#include "Arguments.h"
#include "Bind.h"
#include "Call.h"
#include "Types.h"
#include "Values.h"
#include "whorlix/BackupFile.h"

namespace whorlix_python {

namespace {

// The policies by the values of RestorePolicy.
constexpr std::pair<const char*, whorlix::RestorePolicy> kPolicies[] = {
    {"refuse", whorlix::RestorePolicy::Refuse},
    {"skip", whorlix::RestorePolicy::Skip},
    {"overwrite", whorlix::RestorePolicy::Overwrite},
};

// Lists the accepted values from kPolicies for the message. The first gets no separator, the last
// " and ", the rest ", ", giving "refuse", "skip" and "overwrite". Being [[noreturn]], it lets
// PolicyOf end without a return.
[[noreturn]] void RefusePolicy(const py::object& policy) {
    std::string names;
    for (size_t i = 0; i < std::size(kPolicies); ++i) {
        names += std::string(i == 0                          ? ""
                             : i + 1 == std::size(kPolicies) ? " and "
                                                             : ", ") +
                 "\"" + kPolicies[i].first + "\"";
    }
    RaiseInvalidArgument("policy: " + py::repr(policy).cast<std::string>() + " is not one of " + names);
}

// Passing the object through the Python RestorePolicy type lets a member and its value string both
// resolve to a member, whose .value is then matched here.
whorlix::RestorePolicy PolicyOf(const py::object& policy) {
    std::string name;
    try {
        name = PyTypes().restorePolicy(policy).attr("value").cast<std::string>();
    } catch (py::error_already_set& refused) {
        // Only a ValueError, the type's answer to an unknown value, becomes InvalidArgument with
        // the list of names. Other Python errors propagate unchanged.
        if (!refused.matches(PyExc_ValueError)) {
            throw;
        }
        RefusePolicy(policy);
    }
    // A value the Python type knows but kPolicies lacks also ends in RefusePolicy rather than a
    // default.
    for (const auto& [value, taken] : kPolicies) {
        if (name == value) {
            return taken;
        }
    }
    RefusePolicy(policy);
}

// An absent string becomes None rather than an empty str.
py::object OptionalText(const std::optional<std::string>& text) {
    return text ? py::object(Text(*text)) : py::object(py::none());
}

// Builds the Python BackupContents by keyword. Each entry becomes a TemplateEntry of its ID and
// bytes, and an absent capacity becomes None.
py::object ContentsValue(const whorlix::BackupContents& contents) {
    using namespace pybind11::literals;
    py::list templates;
    for (const whorlix::BackupEntry& entry : contents.templates) {
        templates.append(PyTypes().templateEntry(entry.id, Bytes(entry.bytes)));
    }
    return PyTypes().backupContents(
        "templates"_a = templates, "unread"_a = py::cast(contents.unread),
        "serial_number"_a = OptionalText(contents.serialNumber),
        "device_info"_a = OptionalText(contents.deviceInfo),
        "capacity"_a = contents.capacity ? py::object(py::int_(*contents.capacity)) : py::object(py::none()),
        "created_at"_a = Text(contents.createdAt), "tool_version"_a = Text(contents.toolVersion),
        "complete"_a = contents.complete);
}

// A field of the caller's contents as T; TypeError, naming it, when it is not one.
template <typename T>
T FieldOf(const py::handle& value, const std::string& what) {
    // A failed cast turns into TypeError naming the field and showing its repr, instead of
    // pybind11's generic cast error.
    try {
        return value.cast<T>();
    } catch (const py::cast_error&) {
        throw py::type_error(what + ": " + py::repr(value).cast<std::string>() + " is not of the right type");
    }
}

std::optional<std::string> OptionalString(const py::handle& value, const std::string& what) {
    return value.is_none() ? std::nullopt : std::optional<std::string>(FieldOf<std::string>(value, what));
}

// A BackupContents, or anything with its attributes; templates may be TemplateEntry or (id, data) pairs.
whorlix::BackupContents ContentsOf(const py::object& contents) {
    // Each item is taken only as a tuple of length 2, so an entry type passes when it is a tuple
    // subclass. Anything else raises TypeError before any field is read.
    whorlix::BackupContents taken;
    for (const py::handle item : contents.attr("templates")) {
        if (!py::isinstance<py::tuple>(item) || py::len(item) != 2) {
            throw py::type_error("templates: each one is a TemplateEntry or an (id, data) pair, not " +
                                 py::repr(item).cast<std::string>());
        }
        const auto pair = py::reinterpret_borrow<py::tuple>(item);
        // The ID is read as a Python int of any size, then narrowed. One past int's range raises
        // InvalidArgument, while a non-integer raises TypeError. The data's label carries the ID,
        // e.g. "ID 7".
        const int id = Narrow<int>(FieldOf<long long>(pair[0], "a template's ID"), "a template's ID");
        taken.templates.push_back(
            whorlix::BackupEntry{id, BytesOf(FieldOf<py::buffer>(pair[1], "ID " + std::to_string(id)))});
    }
    // Each unread ID gets the same two-step check as a template's ID.
    for (const py::handle id : contents.attr("unread")) {
        taken.unread.push_back(Narrow<int>(FieldOf<long long>(id, "an unread ID"), "an unread ID"));
    }
    taken.serialNumber = OptionalString(contents.attr("serial_number"), "serial_number");
    taken.deviceInfo = OptionalString(contents.attr("device_info"), "device_info");
    // None leaves capacity unset; any other value must be an int that fits.
    const py::object capacity = contents.attr("capacity");
    if (!capacity.is_none()) {
        taken.capacity = Narrow<int>(FieldOf<long long>(capacity, "capacity"), "capacity");
    }
    // These three fields are required: a missing attribute raises AttributeError, and a wrong type
    // raises TypeError.
    taken.createdAt = FieldOf<std::string>(contents.attr("created_at"), "created_at");
    taken.toolVersion = FieldOf<std::string>(contents.attr("tool_version"), "tool_version");
    taken.complete = FieldOf<bool>(contents.attr("complete"), "complete");
    return taken;
}

}  // namespace

void BindBackup(py::module_& m, ModuleClass& module) {
    module.def(
        "backup",
        [](ModuleObject& self, const std::filesystem::path& path, const py::object& onProgress) {
            // The Call is made only once its arguments are ready and is used for both the
            // callbacks and the operation.
            Call call(self);
            // No prompt callback is passed; only on_progress is wired to the backup's events.
            const whorlix::Events events = call.Events(py::none(), onProgress);
            const whorlix::BackupSummary summary =
                call.Value([&](whorlix::Module& m) { return m.Backup(path.string(), events); });
            return PyTypes().backupSummary(Text(summary.path), summary.templates, summary.unread,
                                           summary.complete);
        },
        py::arg("path"), py::kw_only(), py::arg("on_progress") = py::none(),
        R"(Writes every template, and what the module says of itself, to a backup file (SQLite).

on_progress(done, total, text) reports each step. Gives a BackupSummary; a run the link cut short leaves
what it read in path + ".partial" (named in the LinkError's text).)");

    // The policy is converted before the Call is made, so an unknown policy raises InvalidArgument
    // without touching the module.
    module.def(
        "restore",
        [](ModuleObject& self, const std::filesystem::path& path, const py::object& policy, bool clean,
           bool partial, const py::object& onProgress) {
            whorlix::RestoreOptions options;
            options.policy = PolicyOf(policy);
            options.clean = clean;
            options.partial = partial;
            Call call(self);
            const whorlix::Events events = call.Events(py::none(), onProgress);
            const whorlix::RestoreSummary summary =
                call.Value([&](whorlix::Module& m) { return m.Restore(path.string(), options, events); });
            return PyTypes().restoreSummary(summary.written, summary.skipped);
        },
        py::arg("path"), py::kw_only(), py::arg("policy") = "refuse", py::arg("clean") = false,
        py::arg("partial") = false, py::arg("on_progress") = py::none(),
        R"(Writes a backup file's templates to the module and reads each one back.

policy: what to do with an ID the module holds already, a RestorePolicy or its value: "refuse" (write
nothing and raise OperationDeclined), "skip" or "overwrite". clean: delete every template of the module
first. partial: take a backup marked incomplete. Gives a RestoreSummary.)");

    m.def(
        "read_backup_file",
        [](const std::filesystem::path& path) {
            // Result<BackupContents> has no default constructor, so the optional lets it be
            // declared outside the scope where the GIL is released.
            std::optional<whorlix::Result<whorlix::BackupContents>> read;
            {
                // No Python object is touched while the file is read, so other Python threads can
                // run meanwhile.
                const py::gil_scoped_release release;
                read.emplace(whorlix::ReadBackupFile(path.string()));
            }
            // Building Python objects needs the GIL, so this runs after the release scope has
            // ended. Take gives the contents or raises for the Error.
            return ContentsValue(Take(std::move(*read)));
        },
        py::arg("path"), "Reads and checks a backup file: its BackupContents, or FileError.");

    m.def(
        "write_backup_file",
        [](const std::filesystem::path& path, const py::object& contents) {
            // ContentsOf reads Python attributes, so it runs while the GIL is held. The write then
            // uses only this C++ copy.
            const whorlix::BackupContents taken = ContentsOf(contents);
            // A default Status is success; it is overwritten by the write's result.
            whorlix::Status written;
            {
                const py::gil_scoped_release release;
                written = whorlix::WriteBackupFile(path.string(), taken);
            }
            Take(std::move(written));
        },
        py::arg("path"), py::arg("contents"),
        "Writes a BackupContents as a backup file, whole or not at all (IDs 1 to 65535, ascending, each "
        "once).");
}

}  // namespace whorlix_python
