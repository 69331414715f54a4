#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The udev rule that lets the user at the desktop reach the module without root: its drive's SCSI generic
// node (/dev/sgN) gets TAG+="uaccess", and ModemManager is told to leave the module's USB device and its
// serial adapter alone (its probing would talk over the module's line). A USB device is named in the rule
// by its vendor and product IDs only, as sysfs shows them.

// Where the rule belongs. A file of this name under /etc takes the place of the packaged one under
// /usr/lib/udev/rules.d, and its number keeps it ahead of 71-seat.rules, which puts the devices tagged
// uaccess on the user's seat (73-seat-late.rules then grants the access).
inline constexpr const char* UDEV_RULE_FILE = "/etc/udev/rules.d/70-whorlix.rules";

// A USB device as the rule matches it: four hexadecimal digits each ("0483", "5720").
struct UsbDeviceIds {
    std::string vendor;
    std::string product;

    bool operator==(const UsbDeviceIds& other) const = default;
};

// The USB device a sysfs device sits on: from <sysRoot>/<device>, links followed, up to the first folder
// that has an idVendor or idProduct attribute, never above the sysfs root. False, with `why` saying it,
// when there is none (the device is not on USB) or when either ID is anything but four hexadecimal
// digits: a text read from sysfs never reaches the rule unchecked.
bool UsbIdsAbove(const std::string& sysRoot, const std::string& device, UsbDeviceIds& ids, std::string& why);

// The same for a block device ("sdb": <sysRoot>/block/sdb/device) and a terminal device ("ttyUSB0":
// <sysRoot>/class/tty/ttyUSB0/device). A name that is not a single path component is refused.
bool UsbIdsOfDrive(const std::string& sysRoot, const std::string& drive, UsbDeviceIds& ids, std::string& why);
bool UsbIdsOfTty(const std::string& sysRoot, const std::string& tty, UsbDeviceIds& ids, std::string& why);

// The rule file's text: a comment saying where it goes, then for each module device (the USB device of
// the module's drive) the uaccess line for its SCSI generic node and the ModemManager line, and for each
// serial adapter the ModemManager line. A device given twice gets its lines once. Every ID must have
// passed the checks above.
std::string UdevRuleText(const std::vector<UsbDeviceIds>& modules, const std::vector<UsbDeviceIds>& adapters);

// What udev-rule is asked to write the rule for.
struct UdevRuleRequest {
    std::string sysRoot = "/sys";
    uint8_t deviceId = 0;   // the device ID the module answers to, for finding its drive
    std::string drive;      // the drive the user names ("sdb"); empty: the drives at which the module answers
    std::string serialTty;  // the terminal device of the module's serial adapter ("ttyUSB0"); may be empty
};

struct UdevRuleOutcome {
    std::string rule;                // the rule file's text; empty when there is nothing to write it for
    std::vector<std::string> found;  // what the rule is for, one line each ("sdb: USB device 0483:5720")
    std::string failure;             // why there is no rule, with what the user can do
};

// Finds the module's drive as USB discovery does (the drives of the current drive source at which a module
// answers to the device ID) unless the request names one, reads the USB IDs of it and of the serial
// adapter from sysfs, and makes the rule. A drive that is not on USB (the simulated one) needs no rule
// and is passed over. When nothing is found, the failure lists the USB drives that could not be opened or
// did not answer, so that the user can name the module's drive or run the command as root.
UdevRuleOutcome MakeUdevRule(const UdevRuleRequest& request);
