#include "operations/UdevRule.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>

#include "platform/LinuxScsi.h"
#include "platform/RegularFile.h"
#include "protocol/UsbDiscovery.h"

namespace {

// An ID attribute holds four digits and a line end; anything longer is not one.
constexpr size_t kIdAttributeBytes = 16;
// The maker and product names shown beside a drive are cut to this length.
constexpr size_t kNameLength = 64;

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool Exists(const std::string& path) {
    return OpenRegularFileForReading(path.c_str()).IsOpen();
}

// Up to `limit` bytes of a sysfs attribute; false when it cannot be read or holds more.
bool ReadAttribute(const std::string& path, size_t limit, std::string& value) {
    FileDescriptor file = OpenRegularFileForReading(path.c_str());
    if (!file.IsOpen()) {
        return false;
    }
    char text[128];
    const ssize_t count = ReadUpTo(file.Get(), text, std::min(limit + 1, sizeof(text)));
    if (count < 0 || static_cast<size_t>(count) > limit) {
        return false;
    }
    value.assign(text, static_cast<size_t>(count));
    return true;
}

// Exactly four hexadecimal digits, then at most the line end that sysfs adds.
bool ReadUsbId(const std::string& path, std::string& id) {
    std::string text;
    if (!ReadAttribute(path, kIdAttributeBytes, text)) {
        return false;
    }
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    const bool hex = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (text.size() != 4 || !hex) {
        return false;
    }
    id = text;
    return true;
}

// A maker's or product's name from sysfs, for people to read: printable ASCII only, one line, short.
std::string ReadName(const std::string& path) {
    std::string text;
    if (!ReadAttribute(path, 127, text)) {
        return {};
    }
    std::string name;
    for (char c : text.substr(0, text.find('\n'))) {
        if (c >= ' ' && c <= '~' && c != '"' && c != '\\') {
            name += c;
        }
    }
    return name.substr(0, kNameLength);
}

// The folder of the USB device a sysfs device sits on, and its IDs; see UsbIdsAbove.
bool FindUsbDevice(const std::string& sysRoot, const std::string& device, std::string& usbFolder,
                   UsbDeviceIds& ids, std::string& why) {
    const std::string root = RealPath(sysRoot);
    std::string folder = RealPath(sysRoot + "/" + device);
    if (root.empty() || folder.empty()) {
        why = "not in " + sysRoot;
        return false;
    }
    // Links are resolved, so the walk stays below the root by comparing text.
    while (folder.size() > root.size() && folder.compare(0, root.size() + 1, root + "/") == 0) {
        if (Exists(folder + "/idVendor") || Exists(folder + "/idProduct")) {
            UsbDeviceIds read;
            if (!ReadUsbId(folder + "/idVendor", read.vendor) ||
                !ReadUsbId(folder + "/idProduct", read.product)) {
                why = "the USB IDs in " + folder + " are not four hexadecimal digits each";
                return false;
            }
            usbFolder = folder;
            ids = read;
            return true;
        }
        folder = folder.substr(0, folder.rfind('/'));
    }
    why = "not on USB";
    return false;
}

// "0483:5720", with the maker and product when sysfs names them: "0483:5720 \"ACME FP Module\"".
std::string DescribeDevice(const std::string& usbFolder, const UsbDeviceIds& ids) {
    const std::string text = ids.vendor + ":" + ids.product;
    std::string name = ReadName(usbFolder + "/manufacturer");
    const std::string product = ReadName(usbFolder + "/product");
    name += (name.empty() || product.empty() ? "" : " ") + product;
    return name.empty() ? text : text + " \"" + name + "\"";
}

// The USB device of a named device below a folder of sysfs ("block", "class/tty").
bool FindNamedUsbDevice(const std::string& sysRoot, const std::string& folder, const std::string& name,
                        std::string& usbFolder, UsbDeviceIds& ids, std::string& why) {
    if (!IsPlainName(name)) {
        why = "\"" + name + "\" is not a device name";
        return false;
    }
    if (!FindUsbDevice(sysRoot, folder + "/" + name + "/device", usbFolder, ids, why)) {
        why = name + ": " + why;
        return false;
    }
    return true;
}

void AddOnce(std::vector<UsbDeviceIds>& list, const UsbDeviceIds& ids) {
    if (std::find(list.begin(), list.end(), ids) == list.end()) {
        list.push_back(ids);
    }
}

std::string Matches(const UsbDeviceIds& ids) {
    return "ATTRS{idVendor}==\"" + ids.vendor + "\", ATTRS{idProduct}==\"" + ids.product + "\"";
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

// Why no drive answered: the drives on USB and what each did, and what the user can do.
std::string NoModuleFailure(const UdevRuleRequest& request) {
    ScsiDriveSource& source = CurrentScsiDriveSource();
    std::vector<std::string> unopened;
    std::vector<std::string> silent;
    for (const std::string& drive : source.ListDrives()) {
        std::string usbFolder;
        UsbDeviceIds ids;
        std::string why;
        if (!FindNamedUsbDevice(request.sysRoot, "block", drive, usbFolder, ids, why)) {
            continue;
        }
        const std::string entry = drive + " (" + DescribeDevice(usbFolder, ids) + ")";
        (source.OpenDrive(drive) ? silent : unopened).push_back(entry);
    }
    std::string text = "no drive answered as the module with device ID " + std::to_string(request.deviceId);
    if (unopened.empty() && silent.empty()) {
        return text + ", and no removable disk or CD-ROM drive on USB is present: is the module plugged in?";
    }
    if (!unopened.empty()) {
        text += "; could not be opened: " + Join(unopened);
    }
    if (!silent.empty()) {
        text += "; did not answer: " + Join(silent);
    }
    text += ". Name the module's drive (udev-rule --drive NAME)";
    if (!unopened.empty()) {
        text += ", or run the command as root so that it can ask every drive";
    }
    return text;
}

// Adds the drive to the rule when it is on USB and has a SCSI generic node; otherwise says why not.
bool TakeDrive(const UdevRuleRequest& request, const std::string& drive, std::vector<UsbDeviceIds>& modules,
               UdevRuleOutcome& outcome, std::string& why) {
    std::string usbFolder;
    UsbDeviceIds ids;
    if (!FindNamedUsbDevice(request.sysRoot, "block", drive, usbFolder, ids, why)) {
        return false;
    }
    const std::string node = SysfsScsiDriveSource(request.sysRoot).GenericNodeOf(drive);
    if (node.empty()) {
        why = drive + " has no SCSI generic node (the sg kernel module makes them: modprobe sg)";
        return false;
    }
    AddOnce(modules, ids);
    outcome.found.push_back(drive + " (/dev/" + node + "): the module's drive, USB device " +
                            DescribeDevice(usbFolder, ids));
    return true;
}

}  // namespace

bool UsbIdsAbove(const std::string& sysRoot, const std::string& device, UsbDeviceIds& ids, std::string& why) {
    std::string usbFolder;
    return FindUsbDevice(sysRoot, device, usbFolder, ids, why);
}

bool UsbIdsOfDrive(const std::string& sysRoot, const std::string& drive, UsbDeviceIds& ids,
                   std::string& why) {
    std::string usbFolder;
    return FindNamedUsbDevice(sysRoot, "block", drive, usbFolder, ids, why);
}

bool UsbIdsOfTty(const std::string& sysRoot, const std::string& tty, UsbDeviceIds& ids, std::string& why) {
    std::string usbFolder;
    return FindNamedUsbDevice(sysRoot, "class/tty", tty, usbFolder, ids, why);
}

std::string UdevRuleText(const std::vector<UsbDeviceIds>& modules,
                         const std::vector<UsbDeviceIds>& adapters) {
    std::vector<UsbDeviceIds> moduleList;
    for (const UsbDeviceIds& ids : modules) {
        AddOnce(moduleList, ids);
    }
    std::vector<UsbDeviceIds> adapterList;
    for (const UsbDeviceIds& ids : adapters) {
        if (std::find(moduleList.begin(), moduleList.end(), ids) == moduleList.end()) {
            AddOnce(adapterList, ids);
        }
    }
    std::string text =
        std::string("# The fingerprint module for Whorlix, written by whorlix-cli udev-rule.\n") +
        "# Save it as " + UDEV_RULE_FILE + " (its number must stay below 71), then run\n" +
        "#   sudo udevadm control --reload && sudo udevadm trigger\n";
    if (!moduleList.empty()) {
        text +=
            "\n# The module's drive: its SCSI generic node for the user at the desktop, and ModemManager\n";
        text += "# leaves the device alone.\n";
        for (const UsbDeviceIds& ids : moduleList) {
            text += "SUBSYSTEM==\"scsi_generic\", " + Matches(ids) + ", TAG+=\"uaccess\"\n";
            text += Matches(ids) + ", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
        }
    }
    if (!adapterList.empty()) {
        text += "\n# The module's serial adapter: ModemManager leaves it alone (the dialout group gives\n";
        text += "# access to it).\n";
        for (const UsbDeviceIds& ids : adapterList) {
            text += Matches(ids) + ", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
        }
    }
    return text;
}

UdevRuleOutcome MakeUdevRule(const UdevRuleRequest& request) {
    UdevRuleOutcome outcome;
    std::vector<UsbDeviceIds> modules;
    if (!request.drive.empty()) {
        const std::vector<std::string> drives = CurrentScsiDriveSource().ListDrives();
        if (std::find(drives.begin(), drives.end(), request.drive) == drives.end()) {
            outcome.failure = request.drive + " is not a removable disk or CD-ROM drive";
            return outcome;
        }
        std::string why;
        if (!TakeDrive(request, request.drive, modules, outcome, why)) {
            outcome.failure = why;
            return outcome;
        }
    } else {
        for (const std::string& drive : UsbListModuleDrives(CurrentScsiDriveSource(), request.deviceId)) {
            std::string why;
            if (!TakeDrive(request, drive, modules, outcome, why)) {
                outcome.found.push_back(why + ": the module answers there, but it gets no rule");
            }
        }
    }
    std::vector<UsbDeviceIds> adapters;
    if (!request.serialTty.empty()) {
        // A port that is not on USB needs no rule: the dialout group covers it, and ModemManager does not
        // probe built-in ports.
        std::string usbFolder;
        UsbDeviceIds ids;
        std::string why;
        if (FindNamedUsbDevice(request.sysRoot, "class/tty", request.serialTty, usbFolder, ids, why)) {
            adapters.push_back(ids);
            outcome.found.push_back(request.serialTty + ": the module's serial adapter, USB device " +
                                    DescribeDevice(usbFolder, ids));
        } else {
            outcome.found.push_back(why + ": no rule for the serial port");
        }
    }
    if (modules.empty() && adapters.empty()) {
        // A module that answered on a drive that is not on USB (the simulated one) needs no rule.
        outcome.failure = outcome.found.empty()
                              ? NoModuleFailure(request)
                              : "nothing on USB to write a rule for: " + Join(outcome.found);
        return outcome;
    }
    outcome.rule = UdevRuleText(modules, adapters);
    return outcome;
}
