// SPDX-License-Identifier: Apache-2.0
// What reaching the module from Python costs: 2,000 connection tests through the whorlix package over the
// same 2,000 looped in C++ through the library's API, both against the library's unpaced simulated module.
// Both run in one Python process on one link (bench/python_exchange_ratio.py), their rounds taking turns;
// the figure is the median of the rounds' ratios.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kExchanges = 2000;
constexpr int kWarmUp = 200;
constexpr int kRounds = 21;

}  // namespace

int main() {
    setenv("PYTHONPATH", WHORLIX_PYTHONPATH, 1);
    const std::string command = std::string("'") + WHORLIX_PYTHON + "' '" + WHORLIX_BENCH_SCRIPT + "' " +
                                std::to_string(kExchanges) + " " + std::to_string(kWarmUp) + " " +
                                std::to_string(kRounds);
    FILE* script = popen(command.c_str(), "r");
    if (script == nullptr) {
        std::fprintf(stderr, "python_exchange_ratio: the Python side does not start\n");
        return 1;
    }
    double ratio = 0;
    const bool read = std::fscanf(script, "%lf", &ratio) == 1;
    const int status = pclose(script);
    if (!read || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || ratio <= 0) {
        std::fprintf(stderr, "python_exchange_ratio: the Python side failed\n");
        return 1;
    }
    std::printf("python_exchange_ratio: %.3f ratio\n", ratio);
    return 0;
}
