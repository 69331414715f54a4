// SPDX-License-Identifier: Apache-2.0
#include <pybind11/stl.h>

#include "Bind.h"
#include "Types.h"
#include "Values.h"
#include "whorlix/Whorlix.h"

namespace whorlix_python {

namespace {

// Converts a library port record into the Python SerialPortInfo; each byId entry goes through Text
// and ends up in a tuple, in the library's order.
py::object SerialPortValue(const whorlix::SerialPortInfo& port) {
    py::tuple byId(port.byId.size());
    for (size_t i = 0; i < port.byId.size(); ++i) {
        byId[i] = Text(port.byId[i]);
    }
    return PyTypes().serialPortInfo(Text(port.path), Text(port.comName), byId, Text(port.description));
}

}  // namespace

void BindLibrary(py::module_& m) {
    // Fixed at build time, whereas library_version() asks the library that is loaded at run time.
    m.attr("__version__") = WHORLIX_VERSION_STRING;
    m.attr("TEMPLATE_SIZE") = whorlix::TemplateSize();

    m.def(
        "library_version", [] { return std::string(whorlix::LibraryVersion()); },
        "The version of libwhorlix this runs with, \"2.9\" (__version__ is the one it was built for).");

    m.def(
        "list_serial_ports",
        [] {
            std::vector<whorlix::SerialPortInfo> ports;
            {
                // Port enumeration runs without the GIL so other threads go on; the Python list is
                // built only after the GIL is back, since py::list needs it.
                const py::gil_scoped_release release;
                ports = whorlix::ListSerialPorts();
            }
            py::list values;
            for (const whorlix::SerialPortInfo& port : ports) {
                values.append(SerialPortValue(port));
            }
            return values;
        },
        "The serial ports present, as SerialPortInfo: where a module on a serial line may be.");

    m.def(
        "list_usb_drives",
        [] {
            // The release ends when the lambda returns, so pybind11/stl turns the vector into a
            // list with the GIL held again.
            const py::gil_scoped_release release;
            return whorlix::ListUsbDrives();
        },
        "The SCSI generic nodes (/dev/sg*) a module's USB drive may be; open(port, usb=True) takes one.");
}

}  // namespace whorlix_python
