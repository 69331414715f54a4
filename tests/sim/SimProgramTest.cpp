#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimTestPackets.h"
#include "protocol/Commands.h"

using namespace simtest;

namespace {

// whorlix-sim run as its own process, with its standard output and error read through pipes.
struct Program {
    pid_t pid = -1;
    int out = -1;
    int err = -1;

    explicit Program(const std::vector<std::string>& args) {
        int outPipe[2];
        int errPipe[2];
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(WHORLIX_SIM_PATH));
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(WHORLIX_SIM_PATH, argv.data());
            _exit(127);
        }
        close(outPipe[1]);
        close(errPipe[1]);
        out = outPipe[0];
        err = errPipe[0];
    }

    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(out);
        close(err);
    }

    // One line from the stream, waiting up to the time-out.
    static std::string Line(int fd, int timeoutMs) {
        std::string line;
        char c = 0;
        while (true) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0 || read(fd, &c, 1) != 1 || c == '\n') {
                return line;
            }
            line += c;
        }
    }

    // The exit code, or -1 when the program did not end within the time-out.
    int Wait(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }
};

TEST(SimProgram, PrintsThePathServesAndEndsOnSigterm) {
    Program program({"--device-id", "7", "--baud", "115200"});
    const std::string path = Program::Line(program.out, 5000);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(fd, TCSANOW, &tio);
    const Bytes command = Command(CMD_TEST_CONNECTION, {}, 0, 7);
    ASSERT_EQ(write(fd, command.data(), command.size()), 26);
    Bytes answer;
    while (answer.size() < 26) {
        pollfd p = {fd, POLLIN, 0};
        uint8_t buffer[64];
        ssize_t n = 0;
        if (poll(&p, 1, 2000) <= 0 || (n = read(fd, buffer, sizeof(buffer))) <= 0) {
            break;
        }
        answer.insert(answer.end(), buffer, buffer + n);
    }
    close(fd);
    ASSERT_EQ(answer.size(), 26u);
    EXPECT_EQ(answer[2], 7);
    EXPECT_EQ(Get16(answer, 8), 0);
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.Wait(5000), 0);
}

TEST(SimProgram, BadArgumentsGiveUsageAndCode2) {
    const std::vector<std::vector<std::string>> cases = {
        {"--baud", "12345"},     {"--baud"},       {"--device-id", "0"}, {"--device-id", "256"},
        {"--finger-every", "x"}, {"--frobnicate"}, {"--link"},           {"--device-id", "-1"}};
    for (const auto& args : cases) {
        Program program(args);
        EXPECT_EQ(program.Wait(5000), 2) << args[0];
        EXPECT_EQ(Program::Line(program.err, 1000).rfind("usage: whorlix-sim", 0), 0u) << args[0];
    }
}

TEST(SimProgram, HelpEndsWithCode0) {
    Program program({"--help"});
    EXPECT_EQ(Program::Line(program.out, 5000).rfind("usage: whorlix-sim", 0), 0u);
    EXPECT_EQ(program.Wait(5000), 0);
}

}  // namespace
