// Why a port or the module's drive would not open: the line below the message box's text, the same words
// in the command-line tool's one line, and what USB discovery found at each drive.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "protocol/Communication.h"
#include "protocol/LinkState.h"
#include "protocol/OpenFailureText.h"
#include "protocol/PortAccess.h"
#include "protocol/UsbDiscovery.h"
#include "sim/SimDriveSource.h"
#include "support/TestSupport.h"

namespace {

// The device ID handed to discovery, which the reasons quote back, as in "device ID 1".
constexpr uint8_t MODULE_ID = 1;

// Only the name and verdict are set here. The cases fill in path, error, scsiStatus or result
// where they need them, and the expected texts show that fields left unset add nothing to the
// words.
PassedOverDrive Drive(const char* name, DriveVerdict verdict) {
    PassedOverDrive drive;
    drive.name = name;
    drive.verdict = verdict;
    return drive;
}

// Each text is the drive's name, a colon and the verdict's words, with extras after them. An open
// error adds the path and the system's error text; a SCSI status is printed as two hex digits;
// 0xFF instead reads as a request that did not complete; and a result is added in brackets.
TEST(OpenFailureText, EachDriveVerdictInWords) {
    PassedOverDrive cannotOpen = Drive("sdb", DriveVerdict::CannotOpen);
    cannotOpen.path = "/dev/sg1";
    cannotOpen.error = EACCES;
    PassedOverDrive unknownOpen = Drive("sdc", DriveVerdict::CannotOpen);
    PassedOverDrive refused = Drive("sdd", DriveVerdict::RefusedVendorCommand);
    refused.scsiStatus = 0x02;
    PassedOverDrive incomplete = Drive("sde", DriveVerdict::RefusedVendorCommand);
    incomplete.scsiStatus = 0xFF;
    PassedOverDrive failed = Drive("sr0", DriveVerdict::WrongAnswer);
    failed.result = 34;
    const struct {
        PassedOverDrive drive;
        const char* text;
    } cases[] = {
        {Drive("sda", DriveVerdict::NotRemovable), "sda: not removable"},
        {Drive("sdf", DriveVerdict::NoGenericNode), "sdf: no SCSI generic node"},
        {cannotOpen, "sdb: cannot open /dev/sg1: Permission denied"},
        {unknownOpen, "sdc: cannot open"},
        {refused, "sdd: refused the vendor command (SCSI status 0x02)"},
        {incomplete, "sde: refused the vendor command (the request did not complete)"},
        {Drive("sr1", DriveVerdict::NoAnswer), "sr1: no answer to the connection test"},
        {Drive("sr2", DriveVerdict::WrongAnswer), "sr2: wrong answer to the connection test"},
        {failed, "sr0: wrong answer to the connection test (result 34)"},
    };
    // The verdict and its extras alone decide the text, so one call per case is enough.
    for (const auto& c : cases) {
        EXPECT_EQ(PassedOverText(c.drive), c.text);
    }
}

// Each errno gives the system's text for it, plus advice where one applies; EIO gets none. The
// code 1460 is expected to read "timed out".
TEST(OpenFailureText, TheBoxLineAndTheOneLineSayTheSame) {
    const struct {
        int error;
        const char* line;
    } cases[] = {
        {EACCES, "/dev/ttyUSB0: Permission denied. "},
        {ENOENT,
         "/dev/ttyUSB0: No such file or directory. There is no such device: 'whorlix-cli ports' lists the "
         "ports present."},
        {EBUSY,
         "/dev/ttyUSB0: Device or resource busy. Another program holds it: a port serves one program at a "
         "time."},
        {ENOTTY, "/dev/ttyUSB0: Inappropriate ioctl for device. It is not a serial port."},
        {EIO, "/dev/ttyUSB0: Input/output error"},
        {1460, "/dev/ttyUSB0: timed out"},
    };
    for (const auto& c : cases) {
        const OpenFailureReason why = SerialOpenFailureReason("/dev/ttyUSB0", c.error);
        std::string expected = c.line;
        // For EACCES the expected line is built from the real rights on /dev/ttyUSB0 on the
        // machine running the test. That is why the case's own text ends in a space, ready for the
        // hint.
        if (c.error == EACCES) {
            expected += PortAccessHint(ReadPortAccess("/dev/ttyUSB0"));
        }
        // The case's errno follows a failure, so the line that differs can be found.
        EXPECT_EQ(OpenFailureLine(why), expected) << c.error;
        // The tool's one line: the box's first line, the reason in brackets, the hint.
        EXPECT_EQ(OpenFailureOneLine("Failed to open X port!\nignored", why),
                  "Failed to open X port! (" + why.reason + ")" + (why.hint.empty() ? "" : " " + why.hint));
    }
}

// With no drives at all the whole line is a question to the user. When only fixed drives were
// seen, those drives are named with their verdict.
TEST(OpenFailureText, NoModuleOnUsbTellsWhatEachDriveDid) {
    UsbDiscoveryReport nothing;
    EXPECT_EQ(OpenFailureLine(UsbOpenFailureReason(nothing, MODULE_ID)),
              "No removable disk or CD-ROM drive is present. Is the module plugged in?");

    UsbDiscoveryReport fixedOnly;
    fixedOnly.passedOver = {Drive("nvme0n1", DriveVerdict::NotRemovable),
                            Drive("sda", DriveVerdict::NotRemovable)};
    EXPECT_EQ(UsbOpenFailureReason(fixedOnly, MODULE_ID).reason,
              "no removable disk or CD-ROM drive is present; nvme0n1, sda: not removable");

    UsbDiscoveryReport noAccess;
    PassedOverDrive locked = Drive("sdb", DriveVerdict::CannotOpen);
    locked.path = "/dev/sg1";
    locked.error = EACCES;
    noAccess.passedOver = {Drive("sda", DriveVerdict::NotRemovable), locked,
                           Drive("sr0", DriveVerdict::NoAnswer)};
    // Here sda, which is not removable, is not counted among the tried drives. The reason then
    // names only sdb and sr0, the drives that were tried and failed.
    noAccess.triedDrives = 2;
    const OpenFailureReason why = UsbOpenFailureReason(noAccess, MODULE_ID);
    EXPECT_EQ(why.reason,
              "no drive answered as the module with device ID 1: sdb: cannot open /dev/sg1: Permission "
              "denied; sr0: no "
              "answer to the connection test");
    // An EACCES drive makes the hint point to a udev rule and to the README.
    EXPECT_NE(why.hint.find("udev rule"), std::string::npos) << why.hint;
    EXPECT_NE(why.hint.find("README"), std::string::npos) << why.hint;

    UsbDiscoveryReport noNode;
    noNode.passedOver = {Drive("sdb", DriveVerdict::NoGenericNode)};
    noNode.triedDrives = 1;
    // A drive with no SCSI generic node makes the hint mention "modprobe sg".
    EXPECT_NE(UsbOpenFailureReason(noNode, MODULE_ID).hint.find("modprobe sg"), std::string::npos);

    // Many drives: the line names a few, the trace every one.
    UsbDiscoveryReport many;
    for (const char* name : {"sdb", "sdc", "sdd", "sde", "sdf"}) {
        many.passedOver.push_back(Drive(name, DriveVerdict::NoAnswer));
    }
    // With five drives tried, the reason names the first three and sums up the rest as "2 more",
    // so "sde" must be absent. The hint quotes the device ID passed in, 7 here.
    many.triedDrives = 5;
    const OpenFailureReason manyWhy = UsbOpenFailureReason(many, 7);
    EXPECT_NE(manyWhy.reason.find("sdd: no answer to the connection test; 2 more"), std::string::npos)
        << manyWhy.reason;
    EXPECT_EQ(manyWhy.reason.find("sde"), std::string::npos) << manyWhy.reason;
    EXPECT_EQ(manyWhy.hint, "Check that the module is plugged in and answers to device ID 7.");
}

// Each simulated drive kind yields one verdict, and the report keeps them in drive order.
// triedDrives is 4 because the fixed disk is passed over before any trial. The same texts must
// also appear in the trace.
TEST(UsbDiscoveryReport, EveryDrivePassedOverIsReportedAndTraced) {
    VirtualTime time;  // the pauses between polls
    SimDriveSource drives({{"sda", SimDriveKind::FixedDisk},
                           {"sdb", SimDriveKind::CannotOpen},
                           {"sdc", SimDriveKind::RejectsVendor},
                           {"sdd", SimDriveKind::Unplugged},
                           {"sde", SimDriveKind::AnswersNonzero}});
    TraceCapture trace;
    LinkState link;
    UsbDiscoveryReport report;
    UsbHandle handle;
    EXPECT_FALSE(UsbFindDevice(link, drives, handle, MODULE_ID, &report));
    EXPECT_EQ(report.triedDrives, 4);
    std::vector<std::string> texts;
    for (const PassedOverDrive& drive : report.passedOver) {
        texts.push_back(PassedOverText(drive));
    }
    const std::vector<std::string> expected = {
        "sda: not removable",
        "sdb: cannot open: Permission denied",
        "sdc: refused the vendor command (SCSI status 0x02)",
        "sdd: refused the vendor command (the request did not complete)",
        "sde: wrong answer to the connection test (result 34)",
    };
    EXPECT_EQ(texts, expected);
    std::vector<std::string> traced;
    for (const std::string& line : trace.Lines()) {
        // The number 12 is the length of "passed over ", so the substring is just the drive's
        // text, which is compared with the report.
        if (line.find("UsbFindDevice - passed over ") != std::string::npos) {
            traced.push_back(line.substr(line.find("passed over ") + 12));
        }
    }
    EXPECT_EQ(traced, expected);
}

// Discovery stops at the module. sdb, which was passed over before it, is the only entry, and
// triedDrives counts both drives, the found one included.
TEST(UsbDiscoveryReport, TheModuleFoundEndsTheReport) {
    VirtualTime time;
    SimModule module;
    SimDriveSource drives({{"sdb", SimDriveKind::RejectsVendor}, {"sdc", SimDriveKind::Module, &module}});
    LinkState link;
    UsbDiscoveryReport report;
    UsbHandle handle;
    ASSERT_TRUE(UsbFindDevice(link, drives, handle, module.DeviceId(), &report));
    ASSERT_EQ(report.passedOver.size(), 1u);
    EXPECT_EQ(report.passedOver[0].name, "sdb");
    EXPECT_EQ(report.triedDrives, 2);
}

// The failure text is a fixed first line, then exactly the line OpenFailureLine makes from the
// discovery report the link keeps. The link itself shows no message box.
TEST(OpenConnectionBox, UsbFailureAddsWhatDiscoveryFound) {
    VirtualTime time;
    SimDriveSource drives({{"sdb", SimDriveKind::CannotOpen}});
    MessageBoxCapture boxes;
    CCommunication link;
    link.m_pDriveSource = &drives;
    EXPECT_EQ(link.OpenConnection(COMM_MODE_USB, "", 0, 0, MODULE_ID), OPEN_USB_NOT_FOUND);
    EXPECT_TRUE(boxes.Boxes().empty()) << "the link shows nothing itself";
    EXPECT_EQ(link.LastFailure().kind, LinkFailureKind::ModuleNotFound);
    const std::string& text = link.LastFailure().text;
    EXPECT_EQ(text.substr(0, text.find('\n')), "Failed to open USB port!");
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              OpenFailureLine(UsbOpenFailureReason(link.LastUsbDiscovery(), MODULE_ID)));
    // The simulated drive reports EACCES with no path, so no path appears after "cannot open".
    // Access-rights advice follows the permission error.
    EXPECT_NE(text.find("sdb: cannot open: Permission denied. Your user needs read and write access"),
              std::string::npos)
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line below the message";
}

// Opens the port in a child process that runs as a user the port is closed to, and hands back the text of
// the message box the failure carries. The tests run as root, whom file modes do not stop: the child drops
// to nobody first.
std::string BoxTextOpeningAsAnotherUser(const std::string& port, int& status) {
    // The pipe carries the failure text from child to parent. The child's exit status tells the
    // parent what went wrong: 3 if dropping privileges failed, 4 if the open did not fail as a
    // serial open or the write came up short, 0 if all went as expected.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return "no pipe";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        // The groups must be cleared and the group ID set while still root. Once setuid gives up
        // root, neither call is permitted any more.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        CCommunication link;
        const int opened = link.OpenConnection(COMM_MODE_SERIAL, port, 4, 0, 0);
        // Text from any other kind of failure is replaced by an empty string, so the parent's
        // comparison fails visibly.
        const std::string text =
            link.LastFailure().kind == LinkFailureKind::PortNotOpened ? link.LastFailure().text : "";
        const bool written = write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // _exit ends the child without running exit handlers or flushing stdio buffers it shares
        // with the parent's test run.
        _exit(opened == OPEN_SERIAL_FAILED && written ? 0 : 4);
    }
    // The parent closes its write end so that read returns 0 once the child exits. With that end
    // still open, the loop below would never end.
    close(pipeFds[1]);
    std::string text;
    char piece[512];
    ssize_t got;
    while ((got = read(pipeFds[0], piece, sizeof(piece))) > 0) {
        text.append(piece, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    // The child is reaped only after its output is drained, and its status is handed back for the
    // caller to check.
    waitpid(pid, &status, 0);
    return text;
}

// openpty gives a real terminal device. chmod to mode 0 closes it to everyone but root, so the
// unprivileged child gets EACCES.
TEST(OpenConnectionBox, APortWithoutPermissionGivesTheReasonAndWhoMayOpenIt) {
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ASSERT_EQ(chmod(name, 0), 0);
    int status = -1;
    const std::string text = BoxTextOpeningAsAnotherUser(name, status);
    // The rights are read before the pair is closed. The expected text quotes the owner and group
    // the hint sees, and mode 0000.
    const PortAccess access = ReadPortAccess(name);
    close(slave);
    close(master);
    // The child's status is checked first, so a child that failed to drop privileges or to open as
    // expected is reported as such rather than as a mismatched text.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text, "Failed to open " + std::string(name) + " port!\n" + name + ": Permission denied. Only " +
                        access.owner + " may open " + name + " as it stands (mode 0000, group " +
                        access.group + "): run as " + access.owner +
                        ", or have a udev rule give the device to a group of yours.");
}

// The hint follows the device's rights and the user's groups as they stand.
TEST(PortAccessHint, SaysWhoMayOpenTheDeviceAndWhatToDo) {
    struct Case {
        PortAccess access;
        const char* hint;
    };
    // The group named in the device's rights appears in the advice. Mode 0660 lets the group in,
    // so joining it helps; 0640 and 0600 do not give the group write access, so only the owner may
    // open the device. Empty rights give the plain, generic sentence.
    const Case cases[] = {
        {{"/dev/ttyUSB0", "root", "dialout", 0660, false, false},
         "Your user needs access to the port: add it to the dialout group (sudo usermod -aG dialout $USER) "
         "and "
         "log in again."},
        {{"/dev/ttyUSB0", "root", "uucp", 0660, false, false},
         "Your user needs access to the port: add it to the uucp group (sudo usermod -aG uucp $USER) and log "
         "in "
         "again."},
        {{"/dev/ttyUSB0", "root", "dialout", 0660, true, false},
         "Your user is in the dialout group, but this login does not carry it yet: log out and in again (or "
         "start a shell with 'newgrp dialout')."},
        {{"/dev/ttyUSB0", "root", "root", 0600, true, true},
         "Only root may open /dev/ttyUSB0 as it stands (mode 0600, group root): run as root, or have a udev "
         "rule "
         "give the device to a group of yours."},
        {{"/dev/ttyUSB0", "root", "dialout", 0640, false, false},
         "Only root may open /dev/ttyUSB0 as it stands (mode 0640, group dialout): run as root, or have a "
         "udev "
         "rule give the device to a group of yours."},
        {{"/dev/ttyUSB0", "", "", 0, false, false}, "Your user needs read and write access to the port."},
    };
    // Group and mode follow a failure, to show which set of rights gave the wrong hint.
    for (const Case& c : cases) {
        EXPECT_EQ(PortAccessHint(c.access), c.hint) << c.access.group << " " << c.access.mode;
    }
}

}  // namespace
