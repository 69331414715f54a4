// The ports: serial devices present, module drives found over USB, the built-in simulator.
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/LinkSession.h"
#include "cli/Output.h"
#include "operations/BuiltInModulePort.h"
#include "operations/PortScan.h"
#include "protocol/UsbDiscovery.h"

namespace {

// Uses the COM name followed by the path when there is a COM name, else the path alone, then each
// by-id link, then the description in quotes. For example, path /dev/ttyUSB0 with no COM name, one
// link L and description D gives: /dev/ttyUSB0 L "D".
std::string PortLine(const SerialPortInfo& port) {
    std::string line = port.comName.empty() ? port.path : port.comName + " " + port.path;
    for (const std::string& link : port.byId) {
        line += " " + link;
    }
    if (!port.description.empty()) {
        line += " \"" + port.description + "\"";
    }
    return line;
}

// Carries the same fields as PortLine, but every key is present even when its string or list is
// empty.
JsonObject PortJson(const SerialPortInfo& port) {
    JsonObject object;
    object.AddString("path", port.path)
        .AddString("com", port.comName)
        .AddStringArray("by_id", port.byId)
        .AddString("description", port.description);
    return object;
}

}  // namespace

// Always ends with the simulator line, even when no serial port or drive was found. Serial entries
// go to the lines with a "serial" prefix and to the JSON as objects; drives get a "usb" prefix.
int RunPorts(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("ports");
    std::vector<JsonObject> serial;
    for (const SerialPortInfo& port : ScanSerialPorts()) {
        report.lines.push_back("serial " + PortLine(port));
        serial.push_back(PortJson(port));
    }
    // With --port Simulator discovery finds the simulated drive, as in the window.
    context.session.PrepareDiscovery();
    const std::vector<std::string> drives =
        UsbListModuleDrives(context.session.DriveSource(), static_cast<uint8_t>(context.options.deviceId),
                            context.options.legacy);
    // Each drive line names the device ID from the options, the same ID passed to
    // UsbListModuleDrives above.
    for (const std::string& drive : drives) {
        report.lines.push_back("usb " + drive + " (the module answers as device ID " +
                               std::to_string(context.options.deviceId) + ")");
    }
    report.lines.push_back(std::string("simulator ") + BUILT_IN_MODULE_PORT);
    report.fields.AddObjectArray("serial", serial)
        .AddStringArray("usb", drives)
        .AddString("simulator", BUILT_IN_MODULE_PORT);
    return context.output.Emit(report);
}
