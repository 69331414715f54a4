// SPDX-License-Identifier: Apache-2.0
// What reaching the module from Python costs: 2,000 connection tests through the whorlix package over the
// same 2,000 through the library's API, both against the library's unpaced simulated module. The Python side
// is a process of its own (bench/python_exchange_ratio.py). Both warm up; then their rounds take turns, so
// that each pair meets the same load of the machine, and the figure is the median of the pairs' ratios: an
// exchange over a pseudo-terminal now and then takes a fraction of its usual time, or several times it, as
// the two threads of a side happen to be scheduled.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "whorlix/Whorlix.h"

extern char** environ;

namespace {

constexpr int kExchanges = 2000;
constexpr int kWarmUp = 200;
constexpr int kRounds = 11;

// The script, run with its standard input and output on pipes of ours.
class PythonSide {
public:
    bool Start() {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        setenv("PYTHONPATH", WHORLIX_PYTHONPATH, 1);
        const std::string exchanges = std::to_string(kExchanges);
        const std::string warmUp = std::to_string(kWarmUp);
        char* argv[] = {const_cast<char*>(WHORLIX_PYTHON), const_cast<char*>(WHORLIX_BENCH_SCRIPT),
                        const_cast<char*>(exchanges.c_str()), const_cast<char*>(warmUp.c_str()), nullptr};
        const int spawned = posix_spawn(&m_pid, WHORLIX_PYTHON, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        m_to = fdopen(toChild[1], "w");
        m_from = fdopen(fromChild[0], "r");
        char ready[16] = {};
        return spawned == 0 && m_to != nullptr && m_from != nullptr &&
               std::fscanf(m_from, "%15s", ready) == 1 && std::string(ready) == "ready";
    }

    // The seconds of one round; negative when the script failed.
    double Round() {
        double seconds = -1;
        if (std::fputs("round\n", m_to) < 0 || std::fflush(m_to) != 0 ||
            std::fscanf(m_from, "%lf", &seconds) != 1) {
            return -1;
        }
        return seconds;
    }

    // Ends the script (its input ends); whether it ended well.
    bool Stop() {
        if (m_to != nullptr) {
            std::fclose(m_to);
        }
        if (m_from != nullptr) {
            std::fclose(m_from);
        }
        int status = 0;
        return m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_pid = 0;
    FILE* m_to = nullptr;
    FILE* m_from = nullptr;
};

double LibraryRound(whorlix::Module& module) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kExchanges; ++i) {
        if (!module.TestConnection()) {
            return -1;
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "python_exchange_ratio: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main() {
    whorlix::Result<whorlix::Simulator> sim = whorlix::Simulator::Start();
    if (!sim) {
        return Fail(sim.Failure().text);
    }
    whorlix::OpenOptions options;
    options.simulator = &sim.Value();
    whorlix::Result<whorlix::Module> module = whorlix::Module::Open(options);
    if (!module) {
        return Fail(module.Failure().text);
    }
    for (int i = 0; i < kWarmUp; ++i) {
        module.Value().TestConnection();
    }
    PythonSide python;
    if (!python.Start()) {
        python.Stop();
        return Fail("the Python side does not start");
    }
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        const double library = LibraryRound(module.Value());
        const double scripted = python.Round();
        if (library <= 0 || scripted <= 0) {
            python.Stop();
            return Fail(library <= 0 ? "a connection test failed" : "the Python side failed");
        }
        ratios.push_back(scripted / library);
    }
    if (!python.Stop()) {
        return Fail("the Python side did not end well");
    }
    std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
    std::printf("python_exchange_ratio: %.3f ratio\n", ratios[kRounds / 2]);
    return 0;
}
