// whorlix-sim: runs the simulated fingerprint module on a pseudo-terminal and prints its device path.

#include <pthread.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"

namespace {

constexpr char kUsage[] =
    "usage: whorlix-sim [--link PATH] [--baud N] [--device-id N] [--finger-every MS] [--finger-after MS] "
    "[--finger ID] [--pace] [--help]";

constexpr char kHelp[] =
    "Runs the simulated fingerprint module on a pseudo-terminal and prints the device path.\n"
    "  --link PATH        also make PATH a symbolic link to the device\n"
    "  --baud N           the module's baud rate, 9600 to 921600 (default 115200)\n"
    "  --device-id N      the module's device ID, 1 to 255 (default 1)\n"
    "  --finger-every MS  lay a finger on the sensor every MS milliseconds, for half that long (at most 1 "
    "s)\n"
    "  --finger-after MS  lay a finger on the sensor MS milliseconds after it is switched on, for 1 s\n"
    "  --finger ID        the finger laid on by --finger-every and --finger-after (default 1)\n"
    "  --pace             move bytes no faster than the baud rate allows\n"
    "  --help             show this text\n"
    "A captured finger lifts: it lands again with the next period, or MS milliseconds after the capture.\n"
    "Ends on SIGINT or SIGTERM.\n";

struct Options {
    std::string link;
    uint32_t baud = 115200;
    uint32_t deviceId = 1;
    uint32_t fingerEvery = 0;
    uint32_t fingerAfter = 0;
    uint32_t finger = 1;
    bool pace = false;
    bool help = false;
};

bool ParseNumber(const char* text, uint32_t low, uint32_t high, uint32_t& out) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || text[0] == '-' || value < low || value > high) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

bool ParseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--help") {
            options.help = true;
            continue;
        } else if (arg == "--pace") {
            options.pace = true;
            continue;
        } else if (arg == "--link") {
            ok = value != nullptr && *value != '\0';
            options.link = ok ? value : "";
        } else if (arg == "--baud") {
            ok = ParseNumber(value, 1, 921600, options.baud) && SimBaudIndex(options.baud) != 0;
        } else if (arg == "--device-id") {
            ok = ParseNumber(value, 1, 255, options.deviceId);
        } else if (arg == "--finger-every") {
            ok = ParseNumber(value, 1, 3600000, options.fingerEvery);
        } else if (arg == "--finger-after") {
            ok = ParseNumber(value, 1, 3600000, options.fingerAfter);
        } else if (arg == "--finger") {
            ok = ParseNumber(value, 1, 0xFFFFFFFFu, options.finger);
        } else {
            ok = false;
        }
        if (!ok) {
            return false;
        }
        ++i;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    if (options.help) {
        std::printf("%s\n%s", kUsage, kHelp);
        return 0;
    }

    // The serving thread inherits the blocked signals; this thread takes them with sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    SimModule module;
    module.SetParam(PARAM_BAUDRATE, SimBaudIndex(options.baud));
    module.SetParam(PARAM_DEVICE_ID, options.deviceId);
    if (options.fingerEvery > 0 || options.fingerAfter > 0) {
        SimAutoPress press;
        press.fingerId = options.finger;
        press.liftOnCapture = true;
        if (options.fingerEvery > 0) {
            press.everyMs = static_cast<int>(options.fingerEvery);
            press.holdMs =
                static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(options.fingerEvery / 2, 1), 1000));
        }
        if (options.fingerAfter > 0) {
            press.afterSensorOnMs = static_cast<int>(options.fingerAfter);
            press.holdMs = 1000;
        }
        module.SetAutoPress(press);
    }

    SimSerialEndpoint endpoint(module);
    SimSerialOptions serial;
    serial.pace = options.pace;
    serial.linkPath = options.link;
    const int error = endpoint.Start(serial);
    if (error != 0) {
        std::fprintf(stderr, "whorlix-sim: cannot start the simulated module: %s\n", std::strerror(error));
        return 1;
    }
    std::printf("%s\n", endpoint.DevicePath().c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&signals, &signal);
    endpoint.Stop();
    return 0;
}
