/*
 * Runs whorlix-sim as a child process through SimProgram and checks it from outside. The first
 * line on its standard output is the pseudo-terminal it serves, which HostLine opens raw at 115200
 * baud to exchange packets. Tests end the program with SIGTERM and expect exit code 0, while bad
 * arguments must end it with code 2, a message and a usage line on stderr. The fault options are
 * checked against the answer an in-process SimModule gives. The --link tests use a TempFolder of
 * their own and LinkTarget to see what the program leaves behind.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SimProgram.h"
#include "SimTestPackets.h"
#include "protocol/Commands.h"

using namespace simtest;

namespace {

namespace fs = std::filesystem;

using Program = SimProgram;

// The host's side of the simulator's line, set to raw 115200 baud.
struct HostLine {
    int fd = -1;

    // On failure fd stays negative, which the tests check before use. cfmakeraw turns off echo and
    // line handling, so the bytes read back are the bytes sent.
    explicit HostLine(const std::string& path) {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) {
            return;
        }
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        tcsetattr(fd, TCSANOW, &tio);
    }
    ~HostLine() {
        if (fd >= 0) {
            close(fd);
        }
    }

    // Sends the packet and collects what comes back: `expected` bytes, or less when the line stays quiet
    // for a second or is hung up first.
    Bytes Exchange(const Bytes& packet, size_t expected) {
        Bytes answer;
        if (write(fd, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size())) {
            return answer;
        }
        // With expected 0 the loop ends only after a second of quiet, so an answer that should be
        // empty is checked by waiting out that second. A read may take up to 256 bytes, so more
        // than expected can come back.
        while (answer.size() < expected || expected == 0) {
            pollfd p = {fd, POLLIN, 0};
            uint8_t buffer[256];
            ssize_t n = 0;
            if (poll(&p, 1, 1000) <= 0 || (n = read(fd, buffer, sizeof(buffer))) <= 0) {
                break;
            }
            answer.insert(answer.end(), buffer, buffer + n);
        }
        return answer;
    }

    // True once the other side has hung the line up.
    bool HungUp() {
        pollfd p = {fd, POLLIN, 0};
        uint8_t byte = 0;
        // False when nothing comes within two seconds or a byte arrives; true on POLLHUP or on a
        // read that gives end of file or an error.
        return poll(&p, 1, 2000) > 0 && ((p.revents & POLLHUP) != 0 || read(fd, &byte, 1) <= 0);
    }
};

std::string LinkTarget(const std::string& path) {
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    // Empty when the path is missing or is not a symbolic link; the error code keeps read_symlink
    // from throwing.
    return error ? std::string() : target.string();
}

// A folder of its own for the links of a test.
struct TempFolder {
    std::string path;
    TempFolder() {
        char pattern[] = "/tmp/whorlix-sim-link-XXXXXX";
        // mkdtemp writes the made folder's name into pattern; on failure path is empty and the
        // tests stop at their ASSERT.
        path = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

TEST(SimProgram, PrintsThePathServesAndEndsOnSigterm) {
    Program program({"--device-id", "7", "--baud", "115200"});
    const std::string path = Program::Line(program.out, 5000);
    // The program's first output line is its pseudo-terminal path; rfind(..., 0) == 0 tests that
    // it starts with /dev/pts/.
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    HostLine host(path);
    ASSERT_GE(host.fd, 0);
    const Bytes answer = host.Exchange(Command(CMD_TEST_CONNECTION, {}, 0, 7), 26);
    ASSERT_EQ(answer.size(), 26u);
    EXPECT_EQ(answer[2], 7);
    EXPECT_EQ(Get16(answer, 8), 0);
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.Wait(5000), 0);
}

TEST(SimProgram, BadArgumentsSayWhichAndWhyWithCode2) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--baud", "12345"},
         "whorlix-sim: --baud: 12345 is not one of 9600, 19200, 38400, 57600, 115200, 230400, 460800, "
         "921600"},
        {{"--baud"}, "whorlix-sim: --baud: a value is missing"},
        {{"--device-id", "0"}, "whorlix-sim: --device-id: 0 is not between 1 and 255"},
        {{"--device-id", "256"}, "whorlix-sim: --device-id: 256 is not between 1 and 255"},
        {{"--device-id", "-1"}, "whorlix-sim: --device-id: -1 is not a whole number"},
        {{"--finger-every", "x"}, "whorlix-sim: --finger-every: x is not a whole number"},
        {{"--frobnicate"}, "whorlix-sim: --frobnicate: no such option"},
        {{"--link"}, "whorlix-sim: --link: a value is missing"},
        {{"--link", ""}, "whorlix-sim: --link: a value is missing"},
        {{"--drop", "0"}, "whorlix-sim: --drop: 0 is not between 1 and 4294967295"},
        {{"--corrupt", "4294967296"}, "whorlix-sim: --corrupt: 4294967296 is not between 1 and 4294967295"},
        {{"--delay", "600001"}, "whorlix-sim: --delay: 600001 is not between 0 and 600000"},
        {{"--late-once", "0"}, "whorlix-sim: --late-once: 0 is not between 1 and 600000"},
        {{"--capture-time", "10001"}, "whorlix-sim: --capture-time: 10001 is not between 0 and 10000"},
        {{"--stall-after", " 1"}, "whorlix-sim: --stall-after:  1 is not a whole number"},
        {{"--hang-up-after", "+1"}, "whorlix-sim: --hang-up-after: +1 is not a whole number"},
        {{"--answer-to", "256"}, "whorlix-sim: --answer-to: 256 is not between 0 and 255"},
        {{"--copy-to"}, "whorlix-sim: --copy-to: a value is missing"},
        {{"--silent", "3"}, "whorlix-sim: 3: no such option"},
    };
    // Each refusal must end the program with code 2. Its first stderr line names the option and
    // the reason, and the second starts the usage text. The cases show that only plain digits
    // count as whole numbers (-1, +1 and " 1" are refused) and that an empty --link counts as
    // missing. --silent takes no value, so the 3 after it is read as an option.
    for (const auto& c : cases) {
        Program program(c.args);
        EXPECT_EQ(program.Wait(5000), 2) << c.message;
        EXPECT_EQ(Program::Line(program.err, 1000), c.message);
        EXPECT_EQ(Program::Line(program.err, 1000).rfind("usage: whorlix-sim", 0), 0u) << c.message;
    }
}

TEST(SimProgram, HelpListsEveryOptionAndEndsWithCode0) {
    Program program({"--help"});
    const std::string help = Program::All(program.out, 5000);
    EXPECT_EQ(help.rfind("usage: whorlix-sim", 0), 0u);
    for (const char* option :
         {"--link PATH", "--baud N", "--device-id N", "--finger-every MS", "--finger-after MS", "--finger ID",
          "--capture-time MS", "--pace", "--drop N", "--corrupt N", "--delay MS", "--late-once MS",
          "--stall-after N", "--silent", "--hang-up-after N", "--answer-to ID", "--copy-to ID", "--help",
          "--version"}) {
        // Each option must begin an indented line and be followed by a space: "\n  --drop N "
        // matches only the help line for --drop.
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    EXPECT_EQ(program.Wait(5000), 0);
}

TEST(SimProgram, VersionPrintsTheVersionAloneAndEndsWithCode0) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"--baud", "9600", "--version"}}) {
        Program program(args);
        // --version prints only the name and the version, even after other valid options.
        EXPECT_EQ(Program::All(program.out, 5000), "whorlix-sim " WHORLIX_VERSION "\n");
        EXPECT_EQ(program.Wait(5000), 0);
    }
}

// Each fault option changes what the module sends on the line; the first two exchanges show how.
TEST(SimProgram, FaultOptionsReachTheLine) {
    SimModule reference;
    // The answer an in-process SimModule gives to a test-connection command is what the program
    // must send when no fault is set.
    const Bytes sound = Send(reference, Command(CMD_TEST_CONNECTION))[0];
    // Changes byte 3 to host and rewrites the two bytes at offset 24 from Sum(packet, 24). This is
    // the form the --answer-to and --copy-to cases expect on the line.
    const auto readdressed = [](Bytes packet, uint8_t host) {
        packet[3] = host;
        Put16(packet, 24, Sum(packet, 24));
        return packet;
    };
    Bytes dropped = sound;
    // --drop 1 takes byte 10 out of the first answer, and --corrupt 2 inverts every bit of byte 25
    // in the second.
    dropped.erase(dropped.begin() + 10);
    Bytes corrupted = sound;
    corrupted[25] = static_cast<uint8_t>(~corrupted[25]);
    Bytes copied = readdressed(sound, 5);
    // Under --copy-to 5 each answer comes twice: first readdressed to 5, then as it would be.
    copied.insert(copied.end(), sound.begin(), sound.end());
    const struct {
        std::vector<std::string> args;
        Bytes first;
        Bytes second;
        bool hangsUp;
    } cases[] = {
        {{"--drop", "1"}, dropped, sound, false},
        {{"--corrupt", "2"}, sound, corrupted, false},
        {{"--delay", "50"}, sound, sound, false},
        {{"--late-once", "50"}, sound, sound, false},
        {{"--stall-after", "1"}, sound, {}, false},
        {{"--silent"}, {}, {}, false},
        {{"--hang-up-after", "1"}, sound, {}, true},
        {{"--answer-to", "9"}, readdressed(sound, 9), readdressed(sound, 9), false},
        {{"--copy-to", "5"}, copied, copied, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Program program(c.args);
        const std::string path = Program::Line(program.out, 5000);
        HostLine host(path);
        ASSERT_GE(host.fd, 0) << path;
        // The size asked for is the expected answer's, so for --silent and --stall-after an empty
        // answer is read by waiting out a second of quiet.
        EXPECT_EQ(host.Exchange(Command(CMD_TEST_CONNECTION), c.first.size()), c.first);
        if (c.hangsUp) {
            // Once the module hangs up, the program has nothing left to serve and ends on its own,
            // telling why on stderr.
            EXPECT_TRUE(host.HungUp());
            EXPECT_EQ(program.Wait(5000), 0) << "nothing is left to serve";
            EXPECT_EQ(Program::Line(program.err, 1000), "whorlix-sim: the module hung the line up");
            continue;
        }
        EXPECT_EQ(host.Exchange(Command(CMD_TEST_CONNECTION), c.second.size()), c.second);
        kill(program.pid, SIGTERM);
        EXPECT_EQ(program.Wait(5000), 0);
    }
}

// --link takes a path only where nothing stands or where a link to a pseudo-terminal stands; anything
// else is refused, named on stderr and left as it was.
TEST(SimProgram, LinkIsMadeOnlyWhereNothingOrALinkToATerminalStands) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string file = folder.path + "/file";
    std::ofstream(file) << "keep me";
    const struct {
        const char* what;
        std::function<void(const std::string&)> plant;
        const char* refusal;  // null: the link is made
    } cases[] = {
        {"nothing there", nullptr, nullptr},
        {"stale link to a terminal that is gone",
         [](const std::string& p) { fs::create_symlink("/dev/pts/4095", p); }, nullptr},
        {"regular file", [](const std::string& p) { std::ofstream(p) << "data"; }, "a regular file is there"},
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "a folder is there"},
        {"link to a regular file", [&file](const std::string& p) { fs::create_symlink(file, p); },
         "a symbolic link to "},
        {"FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "a device, FIFO or socket is there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string link = folder.path + "/ttyFP0";
        std::error_code ignored;
        // remove_all clears what the previous case planted, a folder or FIFO included, so each
        // case starts where nothing stands.
        fs::remove_all(link, ignored);
        if (c.plant) {
            c.plant(link);
        }
        // The type and link target noted here are compared after a refusal to show that nothing
        // was changed.
        const fs::file_status before = fs::symlink_status(link);
        const std::string targetBefore = LinkTarget(link);

        Program program({"--link", link});
        if (c.refusal != nullptr) {
            EXPECT_EQ(program.Wait(5000), 2);
            const std::string message = Program::Line(program.err, 1000);
            // Only the start of the message is checked, since the refusal for a link goes on after
            // "a symbolic link to ".
            EXPECT_EQ(message.rfind("whorlix-sim: --link " + link + ": " + c.refusal, 0), 0u) << message;
            EXPECT_EQ(fs::symlink_status(link).type(), before.type()) << "what stood there is left alone";
            EXPECT_EQ(LinkTarget(link), targetBefore);
            continue;
        }
        const std::string path = Program::Line(program.out, 5000);
        ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
        // The link must point at the terminal just printed, and opening the link must reach the
        // simulator.
        EXPECT_EQ(LinkTarget(link), path);
        HostLine host(link);
        EXPECT_EQ(host.Exchange(Command(CMD_TEST_CONNECTION), 26).size(), 26u);
        kill(program.pid, SIGTERM);
        EXPECT_EQ(program.Wait(5000), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "its own link goes at exit";
    }
    std::ifstream kept(file);
    std::string text;
    std::getline(kept, text);
    // The file still holds its text, so the link to it was refused without writing through it.
    EXPECT_EQ(text, "keep me");
}

TEST(SimProgram, LinkTakenOverByAnotherSimulatorStaysWhenTheFirstEnds) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string link = folder.path + "/ttyFP0";
    Program first({"--link", link});
    const std::string firstPath = Program::Line(first.out, 5000);
    ASSERT_EQ(LinkTarget(link), firstPath);
    Program second({"--link", link});
    const std::string secondPath = Program::Line(second.out, 5000);
    ASSERT_EQ(secondPath.rfind("/dev/pts/", 0), 0u) << secondPath;
    EXPECT_EQ(LinkTarget(link), secondPath) << "a link to a running simulator's terminal is taken over";

    kill(first.pid, SIGTERM);
    EXPECT_EQ(first.Wait(5000), 0);
    EXPECT_EQ(LinkTarget(link), secondPath) << "the first leaves the link it no longer owns";
    kill(second.pid, SIGTERM);
    EXPECT_EQ(second.Wait(5000), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

}  // namespace
