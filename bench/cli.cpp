// whorlix-cli as a script runs it: its own process against the simulated module, paced at 115200 baud.
//   cli_count_ms                  process start to exit of `count`, median of 20 runs
//   cli_template_roundtrip_ratio  `template get` then `template put` of one template: the time of both
//                                 processes over the wire time of the packets they must move (10 bits a
//                                 byte) and the pause the protocol asks for before a template's data
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"

extern char** environ;

namespace {

constexpr int kCountRuns = 20;
constexpr int kRoundTripRuns = 20;
constexpr uint32_t kBaud = 115200;
constexpr int FIXED = 26;
constexpr int OVERHEAD = 10;

using Clock = std::chrono::steady_clock;

// Runs whorlix-cli to its end with its output thrown away: milliseconds, or -1 when it failed.
double RunCli(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(WHORLIX_CLI_PATH)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, WHORLIX_CLI_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Bytes both ways of `template get` (load, upload with its data packet) and `template put` (download with
// its data packet and the answer to it, store).
double RoundTripWireMs() {
    const int get = 2 * FIXED + 2 * FIXED + (OVERHEAD + 2 + TEMPLATE_SIZE);
    const int put = 2 * FIXED + (OVERHEAD + 2 + TEMPLATE_SIZE) + (OVERHEAD + 2) + 2 * FIXED;
    return (get + put) * 10.0 * 1000.0 / kBaud + DATA_PHASE_PAUSE_MS;
}

}  // namespace

int main() {
    SimModule module;
    module.SetParam(PARAM_BAUDRATE, SimBaudIndex(kBaud));
    module.SetParam(PARAM_DUPLICATION_CHECK, 0);
    module.EnrollFinger(1, 1);
    SimSerialEndpoint endpoint(module);
    SimSerialOptions options;
    options.pace = true;
    if (endpoint.Start(options) != 0) {
        std::fprintf(stderr, "cli: the simulated module does not start\n");
        return 1;
    }
    const std::string port = endpoint.DevicePath();
    // One run first, so that the program is in the page cache like on a line that runs it all day.
    RunCli({"--port", port, "-q", "count"});

    std::vector<double> counts;
    for (int i = 0; i < kCountRuns; ++i) {
        const double ms = RunCli({"--port", port, "-q", "count"});
        if (ms < 0) {
            std::fprintf(stderr, "cli: count failed\n");
            return 1;
        }
        counts.push_back(ms);
    }
    std::printf("cli_count_ms: %.1f ms\n", Median(counts));
    std::fflush(stdout);

    char file[] = "/tmp/whorlix-bench-cli-XXXXXX";
    const int fd = mkstemp(file);
    if (fd < 0) {
        return 1;
    }
    close(fd);
    std::vector<double> ratios;
    for (int i = 0; i < kRoundTripRuns; ++i) {
        module.ClearTemplate(2);
        const double get = RunCli({"--port", port, "-q", "template", "get", "--id", "1", "-o", file});
        const double put = RunCli({"--port", port, "-q", "template", "put", "--id", "2", file});
        if (get < 0 || put < 0) {
            std::fprintf(stderr, "cli: template round trip failed\n");
            unlink(file);
            return 1;
        }
        ratios.push_back((get + put) / RoundTripWireMs());
    }
    unlink(file);
    std::printf("cli_template_roundtrip_ratio: %.3f\n", Median(ratios));
    return 0;
}
