#include "operations/PortScan.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "platform/FolderEntries.h"
#include "platform/RegularFile.h"
#include "store/NaturalOrder.h"

namespace {

// COM1 to COM16 name /dev/ttyS0 to /dev/ttyS15.
constexpr int kComPorts = 16;
// How far up from a tty's device the USB device that owns it may sit.
constexpr int kUsbParentLevels = 5;
// An attribute of sysfs is a short text.
constexpr size_t kAttributeBytes = 256;

// Entry names of a folder in natural order (ttyS2 before ttyS10); empty when it cannot be read.
std::vector<std::string> SortedEntries(const std::string& folder) {
    std::vector<std::string> names = FolderEntries(folder);
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The first line of a small attribute file, empty when there is none.
std::string ReadAttribute(const std::string& path) {
    FileDescriptor file = OpenRegularFileForReading(path.c_str());
    if (!file.IsOpen()) {
        return {};
    }
    char text[kAttributeBytes];
    const ssize_t count = ReadUpTo(file.Get(), text, sizeof(text) - 1);
    if (count <= 0) {
        return {};
    }
    std::string value(text, static_cast<size_t>(count));
    return value.substr(0, value.find('\n'));
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The number n of "ttySn", -1 for other names.
int SerialNumberOf(const std::string& name) {
    if (!StartsWith(name, "ttyS") || name.size() < 5 || name.size() > 7) {
        return -1;
    }
    int number = 0;
    for (size_t i = 4; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return -1;
        }
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// The maker, product and IDs of the USB device that owns the tty, as sysfs tells them.
std::string UsbDescription(const std::string& sysRoot, const std::string& name) {
    std::string device = RealPath(sysRoot + "/class/tty/" + name + "/device");
    for (int level = 0; level < kUsbParentLevels && !device.empty() && device != "/"; ++level) {
        const std::string vendor = ReadAttribute(device + "/idVendor");
        if (!vendor.empty()) {
            std::string text = ReadAttribute(device + "/manufacturer");
            const std::string product = ReadAttribute(device + "/product");
            text += (text.empty() || product.empty() ? "" : " ") + product;
            const std::string ids = vendor + ":" + ReadAttribute(device + "/idProduct");
            return text.empty() ? ids : text + " (" + ids + ")";
        }
        device = device.substr(0, device.rfind('/'));
    }
    return {};
}

// A ttyS port is there when a UART answers behind it; the kernel calls the others type 0.
bool HasUart(const std::string& sysRoot, const std::string& name) {
    const std::string type = ReadAttribute(sysRoot + "/class/tty/" + name + "/type");
    return !type.empty() && type != "0";
}

}  // namespace

std::vector<SerialPortInfo> ScanSerialPorts(const std::string& devRoot, const std::string& sysRoot) {
    std::vector<SerialPortInfo> ports;
    for (const std::string& name : SortedEntries(devRoot)) {
        const int number = SerialNumberOf(name);
        SerialPortInfo port;
        port.path = devRoot + "/" + name;
        if (number >= 0 && number < kComPorts && HasUart(sysRoot, name)) {
            port.comName = "COM" + std::to_string(number + 1);
        } else if (StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM")) {
            port.description = UsbDescription(sysRoot, name);
        } else {
            continue;
        }
        ports.push_back(port);
    }
    const std::string byIdFolder = devRoot + "/serial/by-id";
    for (const std::string& link : SortedEntries(byIdFolder)) {
        const std::string target = RealPath(byIdFolder + "/" + link);
        for (SerialPortInfo& port : ports) {
            if (!target.empty() && target == RealPath(port.path)) {
                port.byId.push_back(byIdFolder + "/" + link);
            }
        }
    }
    return ports;
}
