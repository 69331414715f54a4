#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/ProgramCommandLine.h"
#include "app/ProgramIcon.h"
#include "app/Ridgeon.h"
#include "platform/InstanceLock.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a built program without any display, in a runtime folder of its own, and waits for its end.
Outcome RunBuiltProgram(const char* program, const QStringList& args, const QString& runtimeFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromLocal8Bit(program), args);
    Outcome outcome;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return outcome;
    }
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput().toStdString();
    outcome.err = process.readAllStandardError().toStdString();
    return outcome;
}

// Points XDG_RUNTIME_DIR elsewhere for the life of the object, so that a lock taken here meets the program's.
class RuntimeFolder {
public:
    RuntimeFolder() : m_previous(qgetenv("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", m_folder.path().toLocal8Bit());
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_previous); }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    QString Path() const { return m_folder.path(); }
    QStringList Entries() const { return QDir(Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

private:
    QTemporaryDir m_folder;
    QByteArray m_previous;
};

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// --help and --version answer without a display and without the single-instance lock: no window could
// open here, no lock file may appear, and a copy holding the lock changes nothing.
TEST(ProgramStart, HelpAndVersionPrintWithoutWindowOrLock) {
    const std::string whorlixVersion = std::string("Whorlix ") + WHORLIX_VERSION + "\n";
    const struct {
        const char* program;
        QStringList args;
        std::string out;  // the whole output, or its start for help
        bool whole;
    } cases[] = {
        {WHORLIX_PROGRAM_PATH, {"--version"}, whorlixVersion, true},
        {LOOPWELL_PROGRAM_PATH, {"--version"}, "Loopwell 1.5\n", true},
        {WHORLIX_PROGRAM_PATH, {"--help"}, "Usage: Whorlix [-h | --help] [--version]", false},
        {WHORLIX_PROGRAM_PATH, {"-h"}, "Usage: Whorlix [-h | --help] [--version]", false},
        {LOOPWELL_PROGRAM_PATH, {"--help"}, "Usage: Loopwell [-h | --help] [--version]", false},
        // Qt's own options and anything else are left alone; the first of the two answers.
        {WHORLIX_PROGRAM_PATH, {"-platform", "xcb", "--version"}, whorlixVersion, true},
        {WHORLIX_PROGRAM_PATH, {"--version", "--help"}, whorlixVersion, true},
        {LOOPWELL_PROGRAM_PATH, {"--help", "--version"}, "Usage: Loopwell", false},
    };
    for (const bool lockHeld : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.program) + " " + c.args.join(QLatin1Char(' ')).toStdString() +
                         (lockHeld ? " (lock held)" : ""));
            RuntimeFolder runtime;
            InstanceLock other;
            if (lockHeld) {
                ASSERT_TRUE(other.Acquire(kInstanceLockName));
            }
            const Outcome outcome = RunBuiltProgram(c.program, c.args, runtime.Path());
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.err, "");
            if (c.whole) {
                EXPECT_EQ(outcome.out, c.out);
            } else {
                EXPECT_TRUE(StartsWith(outcome.out, c.out)) << outcome.out;
            }
            EXPECT_EQ(runtime.Entries(),
                      lockHeld ? QStringList{QString::fromUtf8(kInstanceLockName) + ".lock"} : QStringList{});
        }
    }
}

// Without either option the program goes on to open its window, which needs a display.
TEST(ProgramStart, WithoutTheOptionsTheWindowNeedsADisplay) {
    RuntimeFolder runtime;
    for (const char* program : {WHORLIX_PROGRAM_PATH, LOOPWELL_PROGRAM_PATH}) {
        for (const QStringList& args : {QStringList{}, QStringList{"--frobnicate"}, QStringList{"help"}}) {
            const Outcome outcome = RunBuiltProgram(program, args, runtime.Path());
            EXPECT_EQ(outcome.status, 2) << program;
            EXPECT_EQ(outcome.out, "") << program;
            EXPECT_NE(outcome.err.find("no display"), std::string::npos) << outcome.err;
        }
    }
}

TEST(ProgramStart, HelpNamesTheOptionsAndTheLockFile) {
    const ProgramIdentity program = {"Whorlix", "2.9", "org.whorlix.Whorlix", "What it is.\n"};
    const std::string help = ProgramHelpText(program);
    const std::string lock = kInstanceLockName;
    for (const std::string& part :
         {std::string("\n  -h, --help "), std::string("\n  --version "), std::string("What it is.\n"),
          "$XDG_RUNTIME_DIR/" + lock + ".lock", "/tmp/" + lock + "-UID.lock"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(ProgramVersionText(program), "Whorlix 2.9\n");
}

TEST(ProgramRequestTest, TheFirstOfHelpAndVersionDecides) {
    const struct {
        std::vector<const char*> args;
        ProgramRequest request;
    } cases[] = {
        {{}, ProgramRequest::OpenWindow},
        {{"--help"}, ProgramRequest::PrintHelp},
        {{"-h"}, ProgramRequest::PrintHelp},
        {{"--version"}, ProgramRequest::PrintVersion},
        {{"-platform", "offscreen"}, ProgramRequest::OpenWindow},
        {{"-style", "fusion", "--help"}, ProgramRequest::PrintHelp},
        {{"--version", "-h"}, ProgramRequest::PrintVersion},
        {{"--helpme", "-help", "-v", "--versions", "version", "-H"}, ProgramRequest::OpenWindow},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv{const_cast<char*>("Whorlix")};
        for (const char* arg : c.args) {
            argv.push_back(const_cast<char*>(arg));
        }
        argv.push_back(nullptr);
        EXPECT_EQ(ReadProgramRequest(static_cast<int>(argv.size() - 1), argv.data()), c.request)
            << (c.args.empty() ? "" : c.args.front());
    }
}

// The icon is drawn from the SVG built into the program, at every size, and is not blank.
TEST(ProgramIconTest, IsDrawnFromTheBuiltInSvgAtEverySize) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(size, size));
        // The plate fills the middle; the corners stay clear, as the rounded plate leaves them.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
    }
}

}  // namespace
