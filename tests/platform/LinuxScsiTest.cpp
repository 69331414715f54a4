/*
 * Tests Linux drive discovery and SCSI generic access against a fake sysfs tree and /dev folder
 * built in a temporary folder. They cover which block devices are listed, how a block device maps
 * to its sgN node under either sysfs layout, and which nodes open without leaking descriptors.
 * Also covered are how a request on a file that is no SCSI device fails, how moved bytes follow
 * from the residue, the diagnostics for drives passed over, and swapping the installed drive
 * source.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/LinuxScsi.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A sysfs tree and a /dev folder of its own, in a temporary folder.
class FakeSystem {
public:
    // Both roots live under one mkdtemp folder that the destructor removes whole; sysfs starts
    // with an empty block folder and /dev with an empty folder.
    FakeSystem() {
        char pattern[] = "/tmp/whorlix-sysfs-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_root = made ? made : "";
        fs::create_directories(SysRoot() + "/block");
        fs::create_directories(DevRoot());
    }
    ~FakeSystem() {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    std::string SysRoot() const { return m_root + "/sys"; }
    std::string DevRoot() const { return m_root + "/dev"; }

    // A block device; removable is the text of its attribute file, or absent when null.
    void AddBlock(const std::string& name, const char* removable) {
        // The device subfolder is what marks the entry as hardware; an entry without it, like
        // loop0 in the diagnostics test, is not even reported as left out.
        fs::create_directories(BlockPath(name) + "/device");
        if (removable != nullptr) {
            std::ofstream(BlockPath(name) + "/removable") << removable;
        }
    }
    // The SCSI generic node as sysfs lists it today: device/scsi_generic/sgN.
    void AddGenericNode(const std::string& name, const std::string& node) {
        fs::create_directories(BlockPath(name) + "/device/scsi_generic/" + node);
    }
    // The SCSI generic node as older kernels list it: device/scsi_generic:sgN.
    void AddOldGenericNode(const std::string& name, const std::string& node) {
        fs::create_directories(BlockPath(name) + "/device/scsi_generic:" + node);
    }
    // A node in the /dev folder: a plain file that is not a SCSI generic device.
    void AddDevFile(const std::string& node) { std::ofstream(DevRoot() + "/" + node) << "not a drive"; }
    void AddDevFolder(const std::string& node) { fs::create_directories(DevRoot() + "/" + node); }

private:
    std::string BlockPath(const std::string& name) const { return SysRoot() + "/block/" + name; }
    std::string m_root;
};

// Counts this process's open descriptors. The directory iterator holds one of its own while it
// runs, so only the difference between two counts taken this way is meaningful.
size_t OpenDescriptorCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST(SysfsDriveList, TakesRemovableDisksAndCdRomDrivesInNameOrder) {
    FakeSystem system;
    struct Block {
        const char* name;
        const char* removable;
    };
    const Block blocks[] = {
        {"sr1", "1"},     {"sda", "0"},     {"sdb", "1"},     {"sdaa", "1\n"}, {"sdc", nullptr},
        {"sdd", "1\n"},   {"sde", "0\n"},   {"sr0", nullptr}, {"loop0", "0"},  {"mmcblk0", "1"},
        {"srx", nullptr}, {"nvme0n1", "0"}, {"sdf", "10"},
    };
    for (const Block& block : blocks) {
        system.AddBlock(block.name, block.removable);
    }
    SysfsScsiDriveSource source(system.SysRoot(), system.DevRoot());
    // Listed are entries whose removable file reads exactly 1, with or without a newline, and the
    // srN drives even without the file; 0, 10, a missing file and srx are dropped. The order is
    // plain string order, so sdaa comes before sdb.
    EXPECT_EQ(source.ListDrives(), (std::vector<std::string>{"mmcblk0", "sdaa", "sdb", "sdd", "sr0", "sr1"}));
}

TEST(SysfsDriveList, IsEmptyWithoutSysfs) {
    SysfsScsiDriveSource source("/nonexistent/whorlix/sys", "/nonexistent/whorlix/dev");
    EXPECT_TRUE(source.ListDrives().empty());
    // A missing sysfs is not an error: the list is empty and no drive opens.
    EXPECT_EQ(source.OpenDrive("sdb"), nullptr);
}

TEST(SysfsDriveList, FindsTheGenericNodeOfEachLayout) {
    FakeSystem system;
    system.AddBlock("sdb", "1");
    system.AddGenericNode("sdb", "sg2");
    system.AddBlock("sdc", "1");
    system.AddOldGenericNode("sdc", "sg7");
    system.AddBlock("sdd", "1");
    system.AddBlock("sde", "1");
    system.AddGenericNode("sde", "bsg");
    // sde carries a bsg entry beside sg10; only an sg entry ending in a number counts, so sgx on
    // sdf gives none.
    system.AddGenericNode("sde", "sg10");
    system.AddBlock("sdf", "1");
    system.AddGenericNode("sdf", "sgx");
    SysfsScsiDriveSource source(system.SysRoot(), system.DevRoot());

    const struct {
        const char* name;
        const char* node;
    } cases[] = {
        {"sdb", "sg2"},  {"sdc", "sg7"}, {"sdd", ""}, {"sde", "sg10"},      {"sdf", ""},
        {"nothing", ""}, {"", ""},       {"..", ""},  {"../block/sdb", ""},
    };
    // Names that are empty or hold a path give no node, even ../block/sdb, which would lead back
    // to the real sdb entry.
    for (const auto& c : cases) {
        EXPECT_EQ(source.GenericNodeOf(c.name), c.node) << c.name;
    }
}

TEST(SysfsDriveOpen, OpensOnlyAGenericNodeThatExists) {
    FakeSystem system;
    system.AddBlock("sdb", "1");
    system.AddGenericNode("sdb", "sg2");
    system.AddDevFile("sg2");
    system.AddBlock("sdc", "1");
    system.AddGenericNode("sdc", "sg3");  // no /dev node
    system.AddBlock("sdd", "1");
    system.AddGenericNode("sdd", "sg4");
    system.AddDevFolder("sg4");   // cannot be opened for writing
    system.AddBlock("sde", "1");  // no generic node at all
    SysfsScsiDriveSource source(system.SysRoot(), system.DevRoot());

    // Descriptors are counted around the open and the failures, so any descriptor left behind
    // changes the count.
    const size_t before = OpenDescriptorCount();
    UsbHandle drive = source.OpenDrive("sdb");
    EXPECT_NE(drive, nullptr);
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
    drive.reset();
    EXPECT_EQ(OpenDescriptorCount(), before) << "dropping the handle closes the node";

    // sdc has no /dev node, sdd's node is a folder, sde has no generic node and sdz is unknown;
    // each gives null.
    for (const char* name : {"sdc", "sdd", "sde", "sdz"}) {
        EXPECT_EQ(source.OpenDrive(name), nullptr) << name;
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(LinuxScsiBackend, RequestOnANodeThatIsNoScsiDeviceFailsCleanly) {
    FakeSystem system;
    system.AddDevFile("sg9");
    // A plain file opens as a node; the failures come only when a request is issued on it.
    UsbHandle drive = OpenScsiGenericNode(system.DevRoot() + "/sg9");
    ASSERT_NE(drive, nullptr);

    TraceCapture trace;
    const uint8_t cdb[6] = {0xEF, 0x12, 0, 0, 0, 0};
    uint8_t buffer[26] = {};
    // Both attempts fail and each writes its own trace line, so the check is made on every
    // request.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ScsiOutcome outcome = drive->Issue(cdb, ScsiDirection::In, buffer, sizeof(buffer), 3);
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(outcome.transferred, 0u);
    }
    ASSERT_EQ(trace.Lines().size(), 2u);
    EXPECT_NE(trace.Lines()[0].find("not a SCSI generic node"), std::string::npos) << trace.Lines()[0];
    EXPECT_EQ(std::filesystem::file_size(system.DevRoot() + "/sg9"), std::string("not a drive").size())
        << "nothing is written to a node that is no drive";

    // A data phase without a buffer never reaches the kernel.
    EXPECT_FALSE(drive->Issue(cdb, ScsiDirection::In, nullptr, 26, 3).completed);
    // The null buffer is refused without adding a trace line.
    EXPECT_EQ(trace.Lines().size(), 2u);
}

// Moved bytes are the request less the residue, and zero when the residue is negative or reaches
// the request: 64372 less 24372 is 40000, 8 less 9 is 0, and the full 32-bit request with no
// residue stays whole.
TEST(LinuxScsiBackend, BytesMovedComeFromTheResidueInBothDirections) {
    const struct {
        uint32_t requested;
        int resid;
        uint32_t moved;
    } cases[] = {
        {26, 0, 26},
        {64372, 24372, 40000},
        {61440, 60440, 1000},
        {8, 8, 0},
        {8, 9, 0},
        {8, -1, 0},
        {0, 0, 0},
        {0, 1, 0},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScsiBytesMoved(c.requested, c.resid), c.moved) << c.requested << " less " << c.resid;
    }
}

// What discovery needs to say why it passed over a drive: the drives of hardware left out of the list, and
// why a drive would not open.
TEST(SysfsDriveDiagnostics, TellsWhichDrivesAreLeftOutAndWhyADriveWouldNotOpen) {
    FakeSystem system;
    // Only sda ends up left out: sdb, sdc and sr0 are listed drives, and loop0 has no device
    // folder.
    system.AddBlock("sda", "0");  // a fixed disk
    system.AddBlock("sdb", "1");
    system.AddGenericNode("sdb", "sg2");
    system.AddDevFolder("sg2");   // cannot be opened for writing
    system.AddBlock("sdc", "1");  // no generic node
    system.AddBlock("sr0", nullptr);
    fs::create_directories(system.SysRoot() + "/block/loop0");  // no device: not hardware
    SysfsScsiDriveSource source(system.SysRoot(), system.DevRoot());

    const std::vector<DriveLeftOut> left = source.LeftOutDrives();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "sda");
    EXPECT_EQ(left[0].reason, "not removable");

    DriveOpenFailure why;
    EXPECT_EQ(source.OpenDriveTellingWhy("sdb", why), nullptr);
    EXPECT_EQ(why.kind, DriveOpenFailure::CannotOpen);
    EXPECT_EQ(why.path, system.DevRoot() + "/sg2");
    EXPECT_EQ(why.error, EISDIR);
    // why is cleared between calls so the second check cannot pass on the first call's values.
    why = {};
    EXPECT_EQ(source.OpenDriveTellingWhy("sdc", why), nullptr);
    EXPECT_EQ(why.kind, DriveOpenFailure::NoGenericNode);
    EXPECT_EQ(why.error, 0);
}

TEST(ScsiDriveSourceChoice, IsTheSystemsSysfsUnlessAnotherIsInstalled) {
    // With nothing installed the current source is a sysfs source on /sys and /dev; installing
    // returns the previous one, null while the system's was in use, and installing null puts the
    // system's back.
    auto* system = dynamic_cast<SysfsScsiDriveSource*>(&CurrentScsiDriveSource());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->SysRoot(), "/sys");
    EXPECT_EQ(system->DevRoot(), "/dev");

    SysfsScsiDriveSource other("/elsewhere/sys", "/elsewhere/dev");
    EXPECT_EQ(SetScsiDriveSource(&other), nullptr);
    EXPECT_EQ(&CurrentScsiDriveSource(), &other);
    EXPECT_EQ(SetScsiDriveSource(nullptr), &other);
    EXPECT_EQ(&CurrentScsiDriveSource(), system);
}

}  // namespace
