// SPDX-License-Identifier: Apache-2.0
#include "Types.h"

namespace whorlix_python {

namespace {

Types g_types;

// The class, held for the life of the process: the handles outlive any module object, and nothing here
// runs Python code when the interpreter shuts down.
py::handle Class(const py::module_& types, const char* name) {
    return py::object(types.attr(name)).release();
}

}  // namespace

void LoadTypes() {
    const py::module_ types = py::module_::import("whorlix._types");
    g_types.errorKind = Class(types, "ErrorKind");
    g_types.parameter = Class(types, "Parameter");
    g_types.restorePolicy = Class(types, "RestorePolicy");
    g_types.whorlixError = Class(types, "WhorlixError");
    g_types.linkError = Class(types, "LinkError");
    g_types.moduleRefused = Class(types, "ModuleRefused");
    g_types.operationDeclined = Class(types, "OperationDeclined");
    g_types.cancelled = Class(types, "Cancelled");
    g_types.busyError = Class(types, "BusyError");
    g_types.fileError = Class(types, "FileError");
    g_types.invalidArgument = Class(types, "InvalidArgument");
    g_types.deviceInfo = Class(types, "DeviceInfo");
    g_types.parameters = Class(types, "Parameters");
    g_types.match = Class(types, "Match");
    g_types.image = Class(types, "Image");
    g_types.templateEntry = Class(types, "TemplateEntry");
    g_types.backupSummary = Class(types, "BackupSummary");
    g_types.restoreSummary = Class(types, "RestoreSummary");
    g_types.backupContents = Class(types, "BackupContents");
    g_types.serialPortInfo = Class(types, "SerialPortInfo");
}

const Types& PyTypes() {
    return g_types;
}

}  // namespace whorlix_python
