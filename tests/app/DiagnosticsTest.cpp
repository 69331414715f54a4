// What the window tells beyond results: why a port or drive would not open, the About box, the View and
// Help menus, and --verbose on the command line.
#include <QAction>
#include <QCoreApplication>
#include <QRadioButton>

#include "app/ProgramCommandLine.h"
#include "app/Ridgeon.h"
#include "app/monitor/PacketMonitor.h"
#include "platform/Edition.h"
#include "platform/InstanceLock.h"
#include "sim/SimDriveSource.h"
#include "tests/app/DialogFixture.h"

namespace {

// In English: the language test checks the Chinese texts.
class Diagnostics : public DialogFixture {
protected:
    // English is chosen so the captured box texts can be compared with the English strings below.
    void SetUp() override {
        DialogFixture::SetUp();
        ChooseEnglish();
    }
};

TEST_F(Diagnostics, ADriveTheUserMayNotOpenAddsTheReasonAndTheUdevHint) {
    // Only sdb's reason appears in the message below; the fixed disk sda is not named.
    SimDriveSource drives({{"sda", SimDriveKind::FixedDisk}, {"sdb", SimDriveKind::CannotOpen}});
    m_dlg->m_link.m_pDriveSource = &drives;
    static_cast<QRadioButton*>(m_dlg->Control(IDC_USB))->setChecked(true);
    Click(IDC_CONNECT);
    // Reset after the click because drives is a local that goes away with the test.
    m_dlg->m_link.m_pDriveSource = nullptr;
    ASSERT_EQ(BoxTexts().size(), 1u);
    const std::string text = BoxTexts()[0];
    // The first line is the general failure, everything after the first newline the per-drive
    // reason and hint.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Failed to open USB port!");
    EXPECT_EQ(
        text.substr(text.find('\n') + 1),
        "No drive answered as the module with device ID 0: sdb: cannot open: Permission denied. Your user "
        "needs read and write access to the drive's SCSI generic node (/dev/sgN): install the udev rule for "
        "the module's drive (whorlix-cli udev-rule, see README), or join the group that owns the node.");
    // Disconnect stays disabled because nothing was connected.
    EXPECT_FALSE(m_dlg->IsControlEnabled(IDC_DISCONNECT));
}

TEST_F(Diagnostics, AboutNamesTheProgramItsQtAndWhereItsFilesAre) {
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    // What the program's start sets from the build, as --version prints it.
    QCoreApplication::setApplicationVersion(QStringLiteral(WHORLIX_VERSION));
    // The version is restored right after the trigger so later tests see the one they started
    // with.
    m_dlg->m_menu.about->trigger();
    QCoreApplication::setApplicationVersion(version);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    const MessageBoxCapture::Box& box = m_boxes.Boxes()[0];
    EXPECT_EQ(box.title, "About " + name.toStdString());
    const QStringList lines = QString::fromStdString(box.text).split(QLatin1Char('\n'));
    // Four lines: name with version and edition, the Qt version, the packet log, and the lock file
    // path.
    ASSERT_EQ(lines.size(), 4) << box.text;
    EXPECT_EQ(lines[0], name + QStringLiteral(" " WHORLIX_VERSION " (current edition)"));
    EXPECT_EQ(lines[1], QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Packet log: kept in memory, the last 100000 rows")))
        << box.text;
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("not saved yet."))) << box.text;
    EXPECT_EQ(lines[3].toStdString(), "Lock file: " + InstanceLock::LockPath(kInstanceLockName));
}

TEST_F(Diagnostics, TheMonitorIsAWindowOfItsOwnAndMovesNoControl) {
    // Geometries taken before opening the monitor, to show afterwards that it moved nothing in the
    // main window.
    const QRect client = m_dlg->ClientArea()->geometry();
    const QRect connect = m_dlg->Control(IDC_CONNECT)->geometry();
    EXPECT_TRUE(m_dlg->m_menu.packetMonitor->isEnabled()) << "usable before connecting";
    EXPECT_TRUE(m_dlg->m_menu.about->isEnabled());
    m_dlg->m_menu.packetMonitor->trigger();
    // The monitor keeps one window, so the second trigger below must return the same pointer.
    PacketMonitorWindow* window = m_dlg->m_pPacketMonitor->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Packet Monitor"));
    // A second time brings the same window forward.
    m_dlg->m_menu.packetMonitor->trigger();
    EXPECT_EQ(m_dlg->m_pPacketMonitor->Window(), window);
    EXPECT_EQ(m_dlg->ClientArea()->geometry(), client);
    EXPECT_EQ(m_dlg->Control(IDC_CONNECT)->geometry(), connect);
}

TEST(ProgramCommandLine, VerboseIsFoundAnywhereAndChangesNothingElse) {
    // --verbose is found at any position, even after Qt's -platform pair, and does not change the
    // request (--version still prints the version); --verbosely and -v do not count.
    const struct {
        std::vector<const char*> args;
        bool verbose;
        ProgramRequest request;
    } cases[] = {
        {{"Whorlix"}, false, ProgramRequest::OpenWindow},
        {{"Whorlix", "--verbose"}, true, ProgramRequest::OpenWindow},
        {{"Whorlix", "-platform", "offscreen", "--verbose"}, true, ProgramRequest::OpenWindow},
        {{"Whorlix", "--verbose", "--version"}, true, ProgramRequest::PrintVersion},
        {{"Whorlix", "--verbosely"}, false, ProgramRequest::OpenWindow},
        {{"Whorlix", "-v"}, false, ProgramRequest::OpenWindow},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const char* arg : c.args) {
            argv.push_back(const_cast<char*>(arg));
        }
        // Null-terminated like main's argv, while argc leaves the terminator out.
        argv.push_back(nullptr);
        const int argc = static_cast<int>(c.args.size());
        EXPECT_EQ(ReadVerboseRequest(argc, argv.data()), c.verbose) << c.args.back();
        EXPECT_EQ(ReadProgramRequest(argc, argv.data()), c.request) << c.args.back();
    }
    // The help text must name the option in the usage line, describe it, and mention the
    // environment variable WHORLIX_DEBUG=1.
    const ProgramIdentity program = {"Whorlix", "2.9", "org.whorlix.Whorlix", "Summary.\n"};
    const std::string help = ProgramHelpText(program);
    EXPECT_NE(help.find("[--verbose]"), std::string::npos) << help;
    EXPECT_NE(help.find("  --verbose   write the driver's diagnostic lines to stderr"), std::string::npos)
        << help;
    EXPECT_NE(help.find("WHORLIX_DEBUG=1"), std::string::npos) << help;
}

}  // namespace
