/*
 * Exercises UsbFindDevice, which walks a drive source's drives, opens those it may try, and sends
 * each the connection test. It keeps the first drive that answers as a module and closes every
 * drive it passed over. The first tests use SimDriveSource, whose lists of opened and closed
 * drives show which drives were touched and in what order. SysfsDiscovery then runs
 * SysfsScsiDriveSource over a sysfs tree and /dev folder made in a temporary directory. It watches
 * opens with inotify, counts the process's descriptors, and reads the trace lines that say why
 * each drive was passed over.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/LinuxScsi.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/UsbDiscovery.h"
#include "protocol/UsbPacketExchange.h"
#include "sim/SimDriveSource.h"
#include "sim/SimModule.h"
#include "sim/SimScsiBackend.h"
#include "support/TestSupport.h"
#include "transport/UsbTransport.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr uint8_t MODULE_ID = 1;

// Null when the handle is empty or is not a simulated drive; otherwise the module that drive
// answers for.
SimModule* ModuleOf(const UsbHandle& handle) {
    auto* drive = dynamic_cast<SimScsiBackend*>(handle.get());
    return drive ? &drive->Module() : nullptr;
}

// Drive kinds that open are opened and closed again before the module's drive is reached, while
// CannotOpen and FixedDisk never appear as opened. The module's drive stays open because the
// handle now owns it.
TEST(UsbFindDevice, PassesOverEachKindOfDriveThatIsNotTheModule) {
    VirtualTime time;  // the pauses between polls
    const struct {
        SimDriveKind kind;
        bool opened;
    } cases[] = {
        {SimDriveKind::RejectsVendor, true}, {SimDriveKind::AnswersNonzero, true},
        {SimDriveKind::Unplugged, true},     {SimDriveKind::CannotOpen, false},
        {SimDriveKind::FixedDisk, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SimModule module;
        SimDriveSource drives({{"sdb", c.kind}, {"sdc", SimDriveKind::Module, &module}});
        LinkState link;
        UsbHandle handle;

        ASSERT_TRUE(UsbFindDevice(link, drives, handle, MODULE_ID));
        EXPECT_EQ(ModuleOf(handle), &module);
        EXPECT_EQ(drives.OpenedDrives(), c.opened ? (Names{"sdb", "sdc"}) : (Names{"sdc"}));
        EXPECT_EQ(drives.ClosedDrives(), c.opened ? (Names{"sdb"}) : (Names{}));

        // The module was found with the connection test, from source ID 0 to the destination ID.
        const std::vector<SimPacket> received = module.ReceivedCommandPackets();
        // Only one command packet reaches the module, so it was probed once and nothing else was
        // sent to it.
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(GetU16(received[0].data() + PKT_COMMAND), CMD_TEST_CONNECTION);
        EXPECT_EQ(received[0][PKT_SRC_ID], 0);
        EXPECT_EQ(received[0][PKT_DST_ID], MODULE_ID);
    }
}

// Discovery stops at sdd: the fixed disk sdc is passed over without being opened, and sde, the
// second module, is never opened.
TEST(UsbFindDevice, TakesTheFirstModuleThatAnswersAndOpensNothingAfterIt) {
    VirtualTime time;  // the pauses between polls
    SimModule first;
    SimModule second;
    SimDriveSource drives({{"sdb", SimDriveKind::RejectsVendor},
                           {"sdc", SimDriveKind::FixedDisk},
                           {"sdd", SimDriveKind::Module, &first},
                           {"sde", SimDriveKind::Module, &second}});
    LinkState link;
    UsbHandle handle;

    ASSERT_TRUE(UsbFindDevice(link, drives, handle, MODULE_ID));
    EXPECT_EQ(ModuleOf(handle), &first);
    EXPECT_EQ(drives.OpenedDrives(), (Names{"sdb", "sdd"}));
    EXPECT_EQ(drives.ClosedDrives(), (Names{"sdb"}));

    // The handle found is the working link to the module.
    const uint8_t range[4] = {1, 0, 0xB8, 0x0B};
    // A command over the found handle must succeed, which shows that the handle is connected and
    // not merely found.
    MakeCommandPacket(link, CMD_GET_USER_COUNT, 0, MODULE_ID, range, sizeof(range));
    EXPECT_TRUE(UsbSendCommandPacket(link, handle.get(), CMD_GET_USER_COUNT));
    EXPECT_EQ(link.PacketResult(), 0);

    // Releasing the handle closes sdd, which shows that the handle owns the open drive.
    handle.reset();
    EXPECT_EQ(drives.ClosedDrives(), (Names{"sdb", "sdd"}));
}

// Only sdb, sdc and sde open, and each of them is closed again. The caller's earlier handle is
// left as it was instead of being reset.
TEST(UsbFindDevice, FindingNothingLeavesTheHandleAndClosesEveryDriveItOpened) {
    VirtualTime time;  // the pauses between polls
    SimDriveSource drives({{"sdb", SimDriveKind::RejectsVendor},
                           {"sdc", SimDriveKind::AnswersNonzero},
                           {"sdd", SimDriveKind::CannotOpen},
                           {"sde", SimDriveKind::Unplugged},
                           {"sdf", SimDriveKind::FixedDisk}});
    LinkState link;
    SimModule earlier;
    UsbHandle handle = std::make_unique<SimScsiBackend>(earlier);
    ScsiBackend* const before = handle.get();

    EXPECT_FALSE(UsbFindDevice(link, drives, handle, MODULE_ID));
    EXPECT_EQ(handle.get(), before);
    EXPECT_EQ(drives.OpenedDrives(), (Names{"sdb", "sdc", "sde"}));
    EXPECT_EQ(drives.ClosedDrives(), drives.OpenedDrives());

    // A source with no drives also fails and leaves the handle alone.
    SimDriveSource none;
    EXPECT_FALSE(UsbFindDevice(link, none, handle, MODULE_ID));
    EXPECT_EQ(handle.get(), before);
}

// The system's discovery over a sysfs tree and /dev folder of the test's own: the nodes are plain files and
// fifos, which open but take no SCSI request, so every drive is tried and passed over.
class SysfsDiscovery : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/whorlix-usb-XXXXXX";
        // mkdtemp replaces XXXXXX with a unique name, so separate runs do not share a tree.
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_root = made;
        fs::create_directories(m_root + "/dev");
    }
    void TearDown() override {
        // The error_code overload reports failures instead of throwing them out of TearDown.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // Writes sys/block/<name>/removable and, when node is not empty, a device/scsi_generic/<node>
    // folder. This is the shape the discovery reads to find a drive's node under /dev.
    void AddDrive(const std::string& name, const char* removable, const std::string& node) {
        const std::string block = m_root + "/sys/block/" + name;
        fs::create_directories(block + "/device");
        std::ofstream(block + "/removable") << removable;
        if (!node.empty()) {
            fs::create_directories(block + "/device/scsi_generic/" + node);
        }
    }
    std::string Dev(const std::string& node) const { return m_root + "/dev/" + node; }

    // The iterator holds a descriptor of its own while walking /proc/self/fd, but it does so on
    // every call, so two counts still compare equal.
    static size_t OpenDescriptorCount() {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            ++count;
        }
        return count;
    }

    std::string m_root;
};

// Names of the files opened in a folder since the watch began, in order.
class OpenWatch {
public:
    // IN_NONBLOCK lets Opened stop once the queue is empty. If inotify fails, m_fd stays negative
    // and IsValid reports it.
    explicit OpenWatch(const std::string& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) {
            inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
        }
    }
    ~OpenWatch() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool IsValid() const { return m_fd >= 0; }
    // Drains every queued event, so a second call returns only opens since the first. Each event
    // is a header followed by len bytes of name, which is how at steps to the next event; events
    // with no name are skipped.
    Names Opened() const {
        Names names;
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = read(m_fd, buffer, sizeof(buffer))) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    names.emplace_back(event->name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd;
};

// sda is not removable, so its node sg0 is never opened even though it exists. sg1 is a regular
// file and sg5 a fifo; both open but fail the request. sdc has no node, sg3 does not exist and sg4
// is a directory, so those three fail before any request.
TEST_F(SysfsDiscovery, TriesRemovableAndCdRomDrivesInNameOrderAndClosesThem) {
    AddDrive("sda", "0", "sg0");  // the system disk
    AddDrive("sdb", "1", "sg1");
    AddDrive("sdc", "1", "");     // no generic node
    AddDrive("sdd", "1", "sg3");  // node missing from /dev
    AddDrive("sde", "1", "sg4");  // node that cannot be opened for writing
    AddDrive("sr0", "1", "sg5");
    std::ofstream(Dev("sg0")) << "system disk";
    std::ofstream(Dev("sg1")) << "not a drive";
    fs::create_directories(Dev("sg4"));
    ASSERT_EQ(mkfifo(Dev("sg5").c_str(), 0600), 0);

    SysfsScsiDriveSource source(m_root + "/sys", m_root + "/dev");
    LinkState link;
    OpenWatch watch(m_root + "/dev");
    ASSERT_TRUE(watch.IsValid());
    TraceCapture trace;
    // Taken after the watch and the trace exist, so only descriptors the discovery leaves open
    // could change the count.
    const size_t descriptors = OpenDescriptorCount();
    UsbHandle handle;

    EXPECT_FALSE(UsbFindDevice(link, source, handle, MODULE_ID));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(watch.Opened(), (Names{"sg1", "sg5"})) << "the fixed disk's node is never opened";
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "every drive tried is closed again";
    // One failed request per drive tried, and one line for each drive passed over, saying why.
    std::vector<std::string> failedRequests;
    std::vector<std::string> passedOver;
    for (const std::string& line : trace.Lines()) {
        if (line.find("not a SCSI generic node") != std::string::npos) {
            failedRequests.push_back(line);
        } else if (line.find("passed over ") != std::string::npos) {
            // 12 is the length of "passed over ", so the kept text begins with the drive's name.
            passedOver.push_back(line.substr(line.find("passed over ") + 12));
        }
    }
    EXPECT_EQ(failedRequests.size(), 2u) << testing::PrintToString(trace.Lines());
    EXPECT_EQ(
        passedOver,
        (Names{"sda: not removable", "sdb: refused the vendor command (the request did not complete)",
               "sdc: no SCSI generic node", "sdd: cannot open " + Dev("sg3") + ": No such file or directory",
               "sde: cannot open " + Dev("sg4") + ": Is a directory",
               "sr0: refused the vendor command (the request did not complete)"}));
    // No trace line may be of any other kind.
    EXPECT_EQ(trace.Lines().size(), failedRequests.size() + passedOver.size());
}

}  // namespace
