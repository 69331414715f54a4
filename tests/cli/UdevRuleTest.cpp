/*
 * Tests the code that builds a udev rule for the module's USB drive and its serial adapter.
 * FakeSysfs lays out a throwaway sysfs tree under /tmp, and each test passes its root as sysRoot,
 * so the walks of UsbIdsOfDrive, UsbIdsOfTty and UsbIdsAbove read only that tree. InstalledSource
 * puts a SimDriveSource in place of the global drive source while a test runs, so the discovery in
 * MakeUdevRule questions simulated drives that match the tree's drives by name. Rule text is
 * checked through RuleLines, which keeps only the lines udev acts on. The last tests run the
 * command in process and check its exit status, stderr and JSON report.
 */
#include "operations/UdevRule.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliInProcess.h"
#include "CliJson.h"
#include "platform/ScsiBackend.h"
#include "sim/SimDriveSource.h"
#include "sim/SimModule.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Put into every MakeUdevRule request by the fixture as the device ID that discovery looks for.
constexpr uint8_t MODULE_ID = 1;

// The USB host controller's folder in the fake tree, and the root hub on it.
const char kController[] = "devices/pci0000:00/0000:00:14.0";
// Every USB port device is made below this hub, which has IDs of its own (1d6b:0002). A walk up
// from a drive whose port device is refused would meet these IDs next, so the tests that refuse a
// port also check that ids stay empty.
const char kRootHub[] = "devices/pci0000:00/0000:00:14.0/usb1";

// A sysfs tree laid out as the kernel lays it: devices under devices/, reached through the links of
// block/ and class/tty/, each USB device with its IDs, interfaces and SCSI hosts below it.
class FakeSysfs {
public:
    // Every tree starts with block/, class/tty/ and the root hub, so each USB helper below has a
    // hub to hang its port from.
    FakeSysfs() {
        // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array and not
        // a string literal.
        char pattern[] = "/tmp/whorlix-udev-XXXXXX";
        const char* made = mkdtemp(pattern);
        // The tree sits one level below the temporary folder, which leaves room beside it for the
        // outside folder that NeverLeavesTheSysfsRoot builds, still inside what the destructor
        // removes.
        m_root = made ? std::string(made) + "/sys" : "";
        fs::create_directories(m_root + "/block");
        fs::create_directories(m_root + "/class/tty");
        UsbDevice(kRootHub, "1d6b", "0002", "Linux Foundation", "2.0 root hub");
    }
    ~FakeSysfs() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing. Removing the parent also
        // takes away anything made beside sys.
        fs::remove_all(fs::path(m_root).parent_path(), ignored);
    }
    // Copies are deleted because each copy would remove the same folder on destruction.
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    const std::string& Root() const { return m_root; }

    // A USB device folder with the attribute texts given (as written, line end included or not).
    std::string UsbDevice(const std::string& folder, const std::string& vendor, const std::string& product,
                          const std::string& manufacturer = "", const std::string& productName = "") {
        // idVendor and idProduct are written byte for byte, so the caller picks the line end:
        // UsbDrive adds "\n", and the ID test writes raw texts. The name files are written only
        // when a name is given, each ending in "\n".
        fs::create_directories(m_root + "/" + folder);
        Write(folder + "/idVendor", vendor);
        Write(folder + "/idProduct", product);
        if (!manufacturer.empty()) {
            Write(folder + "/manufacturer", manufacturer + "\n");
        }
        if (!productName.empty()) {
            Write(folder + "/product", productName + "\n");
        }
        return folder;
    }

    // A mass-storage drive on a USB port of the root hub: interface, SCSI host, target, the SCSI device with
    // its generic node, and the block device with the links of block/<name> and of its device entry.
    void UsbDrive(const std::string& name, const std::string& port, const std::string& vendor,
                  const std::string& product, const std::string& genericNode = "sg2") {
        // Port "1-2" gives .../usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0, so a walk up from the
        // drive passes the interface, host and target folders, none with IDs, before it reaches
        // the port device.
        const std::string usb = UsbDevice(std::string(kRootHub) + "/" + port, vendor + "\n", product + "\n",
                                          "ACME", "Fingerprint Module");
        Drive(name, usb + "/" + port + ":1.0/host6/target6:0:0/6:0:0:0", "1", genericNode);
    }

    // A drive that is not on USB: on a SATA port of the controller.
    void AtaDrive(const std::string& name, const char* removable) {
        // The SCSI device folder ends in the drive's name, so sda and sr0 get separate folders
        // under the same target. Above them are only the controller and the PCI folders, never a
        // folder with USB IDs.
        Drive(name, std::string(kController) + "/ata1/host0/target0:0:0/0:0:0:" + name, removable, "sg0");
    }

    // The drive is considered removable only when removable holds "1". An empty genericNode leaves
    // out scsi_generic, as sde needs.
    void Drive(const std::string& name, const std::string& scsiDevice, const char* removable,
               const std::string& genericNode) {
        const std::string block = scsiDevice + "/block/" + name;
        fs::create_directories(m_root + "/" + block);
        Write(block + "/removable", std::string(removable) + "\n");
        if (!genericNode.empty()) {
            fs::create_directories(m_root + "/" + scsiDevice + "/scsi_generic/" + genericNode);
        }
        // The link lives at <scsiDevice>/block/<name>/device. Three levels up is the SCSI device's
        // parent, and its folder name then leads back to the SCSI device, as the kernel's own link
        // does.
        fs::create_directory_symlink("../../../" + fs::path(scsiDevice).filename().string(),
                                     m_root + "/" + block + "/device");
        // block/ is one level below the root, so "../" followed by the path from the root reaches
        // the drive's folder under devices/.
        fs::create_directory_symlink("../" + block, m_root + "/block/" + name);
    }

    // A USB serial adapter on a port of the root hub, with its tty under class/tty.
    void UsbSerial(const std::string& name, const std::string& port, const std::string& vendor,
                   const std::string& product) {
        const std::string usb = UsbDevice(std::string(kRootHub) + "/" + port, vendor + "\n", product + "\n",
                                          "QinHeng Electronics", "USB Serial");
        // The tty's device folder is <port>/<port>:1.0/<name>, so its walk up passes the interface
        // before it reaches the adapter's IDs.
        Tty(name, usb + "/" + port + ":1.0/" + name);
    }

    // A tty whose device sits at the given folder.
    void Tty(const std::string& name, const std::string& deviceFolder) {
        const std::string tty = deviceFolder + "/tty/" + name;
        fs::create_directories(m_root + "/" + tty);
        // Same three-up relative link as for drives: from <device>/tty/<name>/device back to
        // <device>.
        fs::create_directory_symlink("../../../" + fs::path(deviceFolder).filename().string(),
                                     m_root + "/" + tty + "/device");
        // class/tty/<name> is two levels below the root, hence "../../" before the path from the
        // root.
        fs::create_directory_symlink("../../" + tty, m_root + "/class/tty/" + name);
    }

    void Write(const std::string& path, const std::string& text) {
        // Binary mode writes the text exactly as given. Opening truncates an existing file, which
        // lets a test overwrite one ID file in place.
        std::ofstream(m_root + "/" + path, std::ios::binary) << text;
    }

private:
    std::string m_root;
};

// Installs a drive source for the life of the object.
class InstalledSource {
public:
    // The source that was installed before is kept and put back by the destructor. Declared after
    // the SimDriveSource it installs, the object is destroyed first, so the global never outlives
    // the simulated source it points to.
    explicit InstalledSource(ScsiDriveSource& source) : m_previous(SetScsiDriveSource(&source)) {}
    ~InstalledSource() { SetScsiDriveSource(m_previous); }
    InstalledSource(const InstalledSource&) = delete;
    InstalledSource& operator=(const InstalledSource&) = delete;

private:
    ScsiDriveSource* m_previous;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The lines of a rule that udev acts on: neither blank nor comments.
std::vector<std::string> RuleLines(const std::string& rule) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Trace for "# a\nX\n\nY": "# a" and "" are dropped, giving {"X", "Y"}. A closing "\n" adds no
    // empty last line, because the loop stops once start reaches the size.
    while (start < rule.size()) {
        const size_t end = rule.find('\n', start);
        // When no line end follows, end is npos, and substr takes the rest of the text because
        // substr clamps the length.
        const std::string line = rule.substr(start, end - start);
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
        start = end == std::string::npos ? rule.size() : end + 1;
    }
    return lines;
}

// The exact lines a rule must hold. RuleLines compares them byte for byte, so spacing and quoting
// here are part of what is tested.
const std::string kModuleAccess =
    R"(SUBSYSTEM=="scsi_generic", ATTRS{idVendor}=="0483", ATTRS{idProduct}=="5720", TAG+="uaccess")";
const std::string kModuleIgnored =
    R"(ATTRS{idVendor}=="0483", ATTRS{idProduct}=="5720", ENV{ID_MM_DEVICE_IGNORE}="1")";
const std::string kAdapterIgnored =
    R"(ATTRS{idVendor}=="1a86", ATTRS{idProduct}=="7523", ENV{ID_MM_DEVICE_IGNORE}="1")";

// Of all the names, only sdb leads through block/ to a USB device. The ATA drives, an absent name,
// an empty name, ".." and a name holding a slash must each return false.
TEST(UsbIdsOfDrive, WalksUpFromTheDriveToItsOwnUsbDevice) {
    FakeSysfs sys;
    sys.UsbDrive("sdb", "1-2", "0483", "5720");
    sys.AtaDrive("sda", "0");
    sys.AtaDrive("sr0", "1");
    sys.Tty("ttyS0", "devices/platform/serial8250");
    sys.UsbSerial("ttyUSB0", "1-3", "1a86", "7523");

    const struct {
        const char* name;
        bool onUsb;
        const char* vendor;
        const char* product;
    } drives[] = {
        {"sdb", true, "0483", "5720"},   {"sda", false, "", ""}, {"sr0", false, "", ""},
        {"sdz", false, "", ""},          {"", false, "", ""},    {"..", false, "", ""},
        {"../block/sdb", false, "", ""},
    };
    for (const auto& c : drives) {
        UsbDeviceIds ids;
        std::string why;
        EXPECT_EQ(UsbIdsOfDrive(sys.Root(), c.name, ids, why), c.onUsb) << c.name;
        // A refused drive must leave ids at their default, with no half-filled vendor or product.
        EXPECT_EQ(ids, c.onUsb ? (UsbDeviceIds{c.vendor, c.product}) : UsbDeviceIds{}) << c.name;
        // why is empty exactly when the walk succeeds, and otherwise holds a reason.
        EXPECT_EQ(why.empty(), c.onUsb) << c.name << ": " << why;
    }

    const struct {
        const char* name;
        bool onUsb;
    } ttys[] = {{"ttyUSB0", true}, {"ttyS0", false}, {"ttyUSB9", false}, {"../tty/ttyUSB0", false}};
    for (const auto& c : ttys) {
        UsbDeviceIds ids;
        std::string why;
        // ttyS0 lies under devices/platform with no USB device above it; the two other names do
        // not name a tty link in class/tty.
        EXPECT_EQ(UsbIdsOfTty(sys.Root(), c.name, ids, why), c.onUsb) << c.name;
        EXPECT_EQ(ids, c.onUsb ? (UsbDeviceIds{"1a86", "7523"}) : UsbDeviceIds{}) << c.name;
    }
}

// sysfs texts come from the device and the kernel; only four hexadecimal digits may reach the rule, and
// a device whose IDs are refused never falls back to the hub above it.
TEST(UsbIdsOfDrive, TakesOnlyFourHexadecimalDigitsAsIds) {
    // Each text goes into one ID file of port 1-2 while the other file keeps a valid value. Only
    // four hex digits, optionally followed by one "\n", are taken, so a doubled line end, "\r\n",
    // a leading space, quotes, wildcards and texts carrying rule syntax are all refused.
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"0483\n", true},
        {"0483", true},
        {"ABcd\n", true},
        {"048\n", false},
        {"04830\n", false},
        {"0x48\n", false},
        {"04 3\n", false},
        {"048g\n", false},
        {"\n", false},
        {"", false},
        {"0483\n\n", false},
        {"0483\r\n", false},
        {" 0483\n", false},
        {"\"0483\"\n", false},
        {"0483\", RUN+=\"/bin/sh\n", false},
        {"0483\nRUN+=\"/bin/sh -c id\"\n", false},
        {"*\n", false},
        {"0483*\n", false},
    };
    for (const auto& c : cases) {
        for (const bool inVendor : {true, false}) {
            SCOPED_TRACE(std::string(inVendor ? "idVendor " : "idProduct ") + c.text);
            // A fresh tree for each text and field, so an overwritten ID never carries into the
            // next case.
            FakeSysfs sys;
            sys.UsbDrive("sdb", "1-2", "0483", "5720");
            sys.Write(std::string(kRootHub) + (inVendor ? "/1-2/idVendor" : "/1-2/idProduct"), c.text);

            UsbDeviceIds ids;
            std::string why;
            ASSERT_EQ(UsbIdsOfDrive(sys.Root(), "sdb", ids, why), c.taken) << why;
            if (c.taken) {
                // What is taken is the first four characters unchanged: "ABcd\n" gives "ABcd",
                // with case as written.
                const std::string digits = std::string(c.text).substr(0, 4);
                EXPECT_EQ(inVendor ? ids.vendor : ids.product, digits);
                continue;
            }
            EXPECT_EQ(ids, UsbDeviceIds{});
            // ids must also be empty here, which rules out the root hub's 1d6b:0002 being taken in
            // the port's place.
            EXPECT_TRUE(Contains(why, "not four hexadecimal digits")) << why;

            // Named by the user, the drive is still refused, and no rule is written.
            SimDriveSource drives({{"sdb", SimDriveKind::CannotOpen}});
            InstalledSource installed(drives);
            UdevRuleRequest request;
            request.sysRoot = sys.Root();
            request.drive = "sdb";
            const UdevRuleOutcome outcome = MakeUdevRule(request);
            EXPECT_EQ(outcome.rule, "");
            EXPECT_FALSE(outcome.failure.empty());
        }
    }
}

// With idVendor still valid and only idProduct gone, the port device is refused as a whole, and
// the walk does not go on to the hub.
TEST(UsbIdsOfDrive, AnIdFileMissingBesideTheOtherRefusesTheDevice) {
    FakeSysfs sys;
    sys.UsbDrive("sdb", "1-2", "0483", "5720");
    fs::remove(sys.Root() + "/" + kRootHub + "/1-2/idProduct");
    UsbDeviceIds ids;
    std::string why;
    EXPECT_FALSE(UsbIdsOfDrive(sys.Root(), "sdb", ids, why));
    EXPECT_EQ(ids, UsbDeviceIds{});
}

// The walk has two ways to leave the tree here: sdx's device link points outside with an absolute
// path, into a folder whose parent holds IDs, and the root itself holds IDs that sda's walk up
// past the ATA controller could reach. Both drives must fail with empty ids.
TEST(UsbIdsAbove, NeverLeavesTheSysfsRoot) {
    FakeSysfs sys;
    // A device whose link leads out of the tree, into a folder that looks like a USB device.
    const std::string outside = fs::path(sys.Root()).parent_path().string() + "/outside";
    fs::create_directories(outside + "/child");
    std::ofstream(outside + "/idVendor") << "dead\n";
    std::ofstream(outside + "/idProduct") << "beef\n";
    fs::create_directories(sys.Root() + "/block/sdx");
    // Unlike the relative links FakeSysfs makes, this link's target is absolute and lies beside
    // sys, not under it.
    fs::create_directory_symlink(outside + "/child", sys.Root() + "/block/sdx/device");
    // And the root itself holds IDs: a walk that reached it would take them.
    sys.Write("idVendor", "dead\n");
    sys.Write("idProduct", "beef\n");
    sys.AtaDrive("sda", "0");

    for (const char* drive : {"sdx", "sda"}) {
        UsbDeviceIds ids;
        std::string why;
        EXPECT_FALSE(UsbIdsOfDrive(sys.Root(), drive, ids, why)) << drive;
        EXPECT_EQ(ids, UsbDeviceIds{}) << drive;
    }
    UsbDeviceIds ids;
    std::string why;
    // UsbIdsAbove takes a path relative to the root. Under a root that does not exist there is
    // nothing to walk, so it returns false.
    EXPECT_FALSE(UsbIdsAbove("/nonexistent/whorlix/sys", "block/sdb/device", ids, why));
}

// Duplicate IDs give one line each. An adapter with the module's own IDs adds no line, since the
// module's ignore line already covers that device.
TEST(UdevRuleText, GivesTheDriveAccessAndKeepsModemManagerOffBothDevices) {
    const UsbDeviceIds module{"0483", "5720"};
    const UsbDeviceIds adapter{"1a86", "7523"};
    const struct {
        std::vector<UsbDeviceIds> modules;
        std::vector<UsbDeviceIds> adapters;
        std::vector<std::string> lines;
    } cases[] = {
        {{module}, {}, {kModuleAccess, kModuleIgnored}},
        {{}, {adapter}, {kAdapterIgnored}},
        {{module}, {adapter}, {kModuleAccess, kModuleIgnored, kAdapterIgnored}},
        // Each device once, and a module's adapter that is the module itself needs nothing more.
        {{module, module}, {adapter, adapter}, {kModuleAccess, kModuleIgnored, kAdapterIgnored}},
        {{module}, {module}, {kModuleAccess, kModuleIgnored}},
    };
    for (const auto& c : cases) {
        const std::string rule = UdevRuleText(c.modules, c.adapters);
        EXPECT_EQ(RuleLines(rule), c.lines) << rule;
        // It says where it goes, and ends with a line end as a file does.
        EXPECT_TRUE(Contains(rule, UDEV_RULE_FILE)) << rule;
        EXPECT_TRUE(Contains(rule, "udevadm control --reload")) << rule;
        // Every case expects at least one line, so the rule is never empty here and back() is
        // defined.
        EXPECT_EQ(rule.back(), '\n');
    }
}

// udev reads rules files in the lexical order of their names. The string comparison with
// "71-seat.rules" stands for this file being read before that one.
TEST(UdevRuleText, KeepsTheFileAheadOfTheRulesThatGrantUaccess) {
    const std::string file = fs::path(UDEV_RULE_FILE).filename().string();
    EXPECT_EQ(fs::path(UDEV_RULE_FILE).parent_path(), "/etc/udev/rules.d");
    // Trace: std::string against a string literal compares character by character, so a name
    // starting "70-" sorts before "71-".
    EXPECT_LT(file, "71-seat.rules");
    EXPECT_EQ(fs::path(file).extension(), ".rules");
}

// Every test sees the same tree: the module sdb on port 1-2 (sg2), a stick sdc on 1-4 (sg3), a
// removable ATA CD-ROM sr0, the adapter ttyUSB0 on 1-3 and a built-in ttyS0. Each test installs
// its own SimDriveSource to choose which drive answers.
class MakeUdevRuleTest : public ::testing::Test {
protected:
    MakeUdevRuleTest() {
        m_sys.UsbDrive("sdb", "1-2", "0483", "5720", "sg2");  // the module
        m_sys.UsbDrive("sdc", "1-4", "0781", "5567", "sg3");  // a USB stick
        m_sys.AtaDrive("sr0", "1");                           // the built-in CD-ROM drive
        m_sys.UsbSerial("ttyUSB0", "1-3", "1a86", "7523");
        m_sys.Tty("ttyS0", "devices/platform/serial8250");
        m_request.sysRoot = m_sys.Root();
        m_request.deviceId = MODULE_ID;
    }

    VirtualTime m_time;  // the pauses between the polls of discovery
    FakeSysfs m_sys;
    SimModule m_module;
    UdevRuleRequest m_request;
};

// Only sdb answers. The found line joins the drive name, its generic node taken from scsi_generic,
// the IDs, and the manufacturer and product names.
TEST_F(MakeUdevRuleTest, FindsTheDriveAtWhichTheModuleAnswers) {
    SimDriveSource drives({{"sdb", SimDriveKind::Module, &m_module},
                           {"sdc", SimDriveKind::RejectsVendor},
                           {"sr0", SimDriveKind::RejectsVendor}});
    InstalledSource installed(drives);

    const UdevRuleOutcome outcome = MakeUdevRule(m_request);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(RuleLines(outcome.rule), (std::vector<std::string>{kModuleAccess, kModuleIgnored}));
    ASSERT_EQ(outcome.found.size(), 1u);
    EXPECT_TRUE(Contains(outcome.found[0], "sdb (/dev/sg2)")) << outcome.found[0];
    EXPECT_TRUE(Contains(outcome.found[0], "0483:5720 \"ACME Fingerprint Module\"")) << outcome.found[0];
}

// ttyS0 adds a found entry but no rule line and no failure. The expected count is 2 whenever a tty
// is named and 1 for the empty name.
TEST_F(MakeUdevRuleTest, AddsTheSerialAdapterOnUsbAndPassesOverABuiltInPort) {
    SimDriveSource drives({{"sdb", SimDriveKind::Module, &m_module}});
    InstalledSource installed(drives);
    const struct {
        const char* tty;
        std::vector<std::string> lines;
    } cases[] = {
        {"ttyUSB0", {kModuleAccess, kModuleIgnored, kAdapterIgnored}},
        {"ttyS0", {kModuleAccess, kModuleIgnored}},
        {"", {kModuleAccess, kModuleIgnored}},
    };
    for (const auto& c : cases) {
        // The same request is reused across cases, and only serialTty changes between them.
        m_request.serialTty = c.tty;
        const UdevRuleOutcome outcome = MakeUdevRule(m_request);
        EXPECT_EQ(outcome.failure, "") << c.tty;
        EXPECT_EQ(RuleLines(outcome.rule), c.lines) << c.tty;
        EXPECT_EQ(outcome.found.size(), c.tty[0] == '\0' ? 1u : 2u) << c.tty;
    }
}

// No drive answers, yet a named USB adapter alone is enough for a rule and counts as success.
TEST_F(MakeUdevRuleTest, WritesTheAdapterAloneWhenNoDriveAnswers) {
    SimDriveSource drives({{"sdc", SimDriveKind::RejectsVendor}});
    InstalledSource installed(drives);
    m_request.serialTty = "ttyUSB0";
    const UdevRuleOutcome outcome = MakeUdevRule(m_request);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(RuleLines(outcome.rule), (std::vector<std::string>{kAdapterIgnored}));
}

// sdb would fail if it were opened, so a written rule together with an empty OpenedDrives shows
// that a named drive is taken from sysfs without being asked.
TEST_F(MakeUdevRuleTest, TakesTheDriveTheUserNamesWithoutAskingIt) {
    SimDriveSource drives({{"sdb", SimDriveKind::CannotOpen},
                           {"sdc", SimDriveKind::RejectsVendor},
                           {"sr0", SimDriveKind::RejectsVendor}});
    InstalledSource installed(drives);
    m_request.drive = "sdb";
    const UdevRuleOutcome outcome = MakeUdevRule(m_request);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(RuleLines(outcome.rule), (std::vector<std::string>{kModuleAccess, kModuleIgnored}));
    EXPECT_TRUE(drives.OpenedDrives().empty());
}

// Each name is refused with its own reason, matched as a substring: sdd has removable "0", sdz
// does not exist, "../sdb" holds a slash, sde has no scsi_generic, and sr0 has no USB device above
// it.
TEST_F(MakeUdevRuleTest, RefusesANamedDriveThatCannotHoldTheModule) {
    // sdd is on USB with a generic node but not removable, so discovery would never try it.
    m_sys.UsbDevice(std::string(kRootHub) + "/1-5", "152d\n", "0578\n");
    // Port 1-5 gets its own IDs and host7, so sdd is a complete USB drive in every respect except
    // its removable flag.
    m_sys.Drive("sdd", std::string(kRootHub) + "/1-5/1-5:1.0/host7/target7:0:0/7:0:0:0", "0", "sg4");
    // sde is a removable USB drive without a generic node.
    m_sys.UsbDevice(std::string(kRootHub) + "/1-6", "0483\n", "5720\n");
    m_sys.Drive("sde", std::string(kRootHub) + "/1-6/1-6:1.0/host8/target8:0:0/8:0:0:0", "1", "");
    SimDriveSource drives({{"sdb", SimDriveKind::Module, &m_module},
                           {"sdd", SimDriveKind::FixedDisk},
                           {"sde", SimDriveKind::CannotOpen},
                           {"sr0", SimDriveKind::RejectsVendor}});
    InstalledSource installed(drives);
    const struct {
        const char* drive;
        const char* why;
    } cases[] = {
        {"sdd", "not a removable disk or CD-ROM drive"},
        {"sdz", "not a removable disk or CD-ROM drive"},
        {"../sdb", "not a removable disk or CD-ROM drive"},
        {"sde", "no SCSI generic node"},
        {"sr0", "not on USB"},
    };
    for (const auto& c : cases) {
        m_request.drive = c.drive;
        const UdevRuleOutcome outcome = MakeUdevRule(m_request);
        EXPECT_EQ(outcome.rule, "") << c.drive;
        EXPECT_TRUE(Contains(outcome.failure, c.why)) << c.drive << ": " << outcome.failure;
    }
}

// The failure groups the USB drives by outcome, names them with their IDs and names, and points to
// --drive and to running as root. sr0 is left out because it is not on USB.
TEST_F(MakeUdevRuleTest, SaysWhichUsbDrivesCouldNotBeAskedWhenNoneAnswers) {
    // As for a user without access to the generic nodes: the module's drive cannot be opened.
    SimDriveSource drives({{"sdb", SimDriveKind::CannotOpen},
                           {"sdc", SimDriveKind::RejectsVendor},
                           {"sr0", SimDriveKind::RejectsVendor}});
    InstalledSource installed(drives);
    const UdevRuleOutcome outcome = MakeUdevRule(m_request);
    EXPECT_EQ(outcome.rule, "");
    EXPECT_TRUE(Contains(outcome.failure, "could not be opened: sdb (0483:5720 \"ACME Fingerprint Module\")"))
        << outcome.failure;
    EXPECT_TRUE(Contains(outcome.failure, "did not answer: sdc (0781:5567")) << outcome.failure;
    EXPECT_TRUE(Contains(outcome.failure, "--drive")) << outcome.failure;
    EXPECT_TRUE(Contains(outcome.failure, "as root")) << outcome.failure;
    // The built-in drive is not on USB: no rule could be for it.
    EXPECT_FALSE(Contains(outcome.failure, "sr0")) << outcome.failure;
}

// Only sr0 is present, and it is not on USB, so the failure says that no USB drive was found.
TEST_F(MakeUdevRuleTest, SaysSoWhenNoDriveOnUsbIsPresent) {
    SimDriveSource drives({{"sr0", SimDriveKind::RejectsVendor}});
    InstalledSource installed(drives);
    const UdevRuleOutcome outcome = MakeUdevRule(m_request);
    EXPECT_EQ(outcome.rule, "");
    EXPECT_TRUE(Contains(outcome.failure, "no removable disk or CD-ROM drive on USB")) << outcome.failure;
}

// simdrive answers as the module, but block/simdrive does not exist in the tree. It appears in
// found, yet no rule is written and the outcome fails.
TEST_F(MakeUdevRuleTest, PassesOverAModuleThatIsNotOnUsb) {
    // The simulated drive of the built-in simulator has no place in sysfs.
    SimDriveSource drives({{"simdrive", SimDriveKind::Module, &m_module}});
    InstalledSource installed(drives);
    const UdevRuleOutcome outcome = MakeUdevRule(m_request);
    EXPECT_EQ(outcome.rule, "");
    ASSERT_EQ(outcome.found.size(), 1u);
    EXPECT_TRUE(Contains(outcome.found[0], "simdrive")) << outcome.found[0];
    EXPECT_FALSE(outcome.failure.empty());
}

// The product text holds a quote, a backslash, a control byte, a line end and a RUN line. The
// shown name is "ACME Evil Module": the text after the first line end is gone, the three odd
// characters are dropped, and the space is kept. Neither name ever appears in the rule.
TEST_F(MakeUdevRuleTest, ShowsTheMakersNamesOnlyAsPlainTextAndNeverInTheRule) {
    m_sys.Write(std::string(kRootHub) + "/1-2/product", "Evil\"\\ \x01Module\nRUN+=\"/bin/sh\"\n");
    SimDriveSource drives({{"sdb", SimDriveKind::Module, &m_module}});
    InstalledSource installed(drives);
    const UdevRuleOutcome outcome = MakeUdevRule(m_request);
    ASSERT_EQ(outcome.found.size(), 1u);
    EXPECT_TRUE(Contains(outcome.found[0], "0483:5720 \"ACME Evil Module\"")) << outcome.found[0];
    EXPECT_FALSE(Contains(outcome.rule, "Evil"));
    EXPECT_FALSE(Contains(outcome.rule, "ACME"));
    EXPECT_EQ(RuleLines(outcome.rule), (std::vector<std::string>{kModuleAccess, kModuleIgnored}));
}

// The command itself, as a script runs it. On this machine's own sysfs no module can be counted on, so
// these are the ways it ends without one.
TEST(UdevRuleCommand, EndsWithoutARuleWhenThereIsNothingToWriteItFor) {
    // Status 3 means nothing to write a rule for, and 2 means a usage error: an unknown option, or
    // a stray positional argument. stdout stays empty in every case.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* error;
    } cases[] = {
        // The simulated drive answers, but it is not on USB.
        {{"--port", "Simulator", "udev-rule"}, 3, "nothing on USB to write a rule for: sim0"},
        {{"udev-rule", "--drive", "no-such-drive"},
         3,
         "no-such-drive is not a removable disk or CD-ROM drive"},
        {{"udev-rule", "--drive", "../block/sda"}, 3, "is not a removable disk or CD-ROM drive"},
        {{"udev-rule", "--frobnicate"}, 2, "--frobnicate"},
        {{"udev-rule", "sdb"}, 2, "udev-rule"},
    };
    for (const auto& c : cases) {
        const CliOutcome outcome = RunCli(c.args);
        // The last argument is enough to tell the cases apart in a failure message.
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(Contains(outcome.err, c.error)) << outcome.err;
    }
}

TEST(UdevRuleCommand, ReportsInJsonWhatItFound) {
    const CliOutcome outcome = RunCli({"--json", "--port", "Simulator", "udev-rule"});
    EXPECT_EQ(outcome.status, 3);
    // The report must be exactly one JSON object on stdout, carrying the same exit status as the
    // process.
    std::optional<std::vector<Json>> objects = JsonLines(outcome.out);
    ASSERT_TRUE(objects && objects->size() == 1u) << outcome.out;
    Json* report = &objects->front();
    EXPECT_EQ((*report)["command"], "udev-rule");
    EXPECT_EQ((*report)["ok"], false);
    EXPECT_EQ((*report)["exit"], 3);
    ASSERT_EQ(ItemCount((*report)["found"]), 1u);
    // The simulator's drive is reported in found as absent from /sys, which is why ok is false.
    EXPECT_TRUE(Contains(StringOf((*report)["found"][0]), "not in /sys")) << StringOf((*report)["found"][0]);
}

TEST(UdevRuleCommand, HasItsHelp) {
    const CliOutcome outcome = RunCli({"udev-rule", "--help"});
    EXPECT_EQ(outcome.status, 0);
    for (const char* part : {"--drive", "uaccess", "ID_MM_DEVICE_IGNORE", UDEV_RULE_FILE}) {
        EXPECT_TRUE(Contains(outcome.out, part)) << part;
    }
    // The top-level help lists the command with a two-space indent and its --drive option.
    EXPECT_TRUE(Contains(RunCli({"--help"}).out, "\n  udev-rule [--drive NAME] "));
}

}  // namespace
