#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// whorlix-sim run as its own process, with its standard output and error read through pipes.
struct SimProgram {
    pid_t pid = -1;
    int out = -1;
    int err = -1;

    explicit SimProgram(const std::vector<std::string>& args) {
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

    ~SimProgram() {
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

    // Everything the stream carries until the program closes it, waiting up to the time-out.
    static std::string All(int fd, int timeoutMs) {
        std::string text;
        char buffer[512];
        while (true) {
            pollfd p = {fd, POLLIN, 0};
            ssize_t n = 0;
            if (poll(&p, 1, timeoutMs) <= 0 || (n = read(fd, buffer, sizeof(buffer))) <= 0) {
                return text;
            }
            text.append(buffer, static_cast<size_t>(n));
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
