// Two links at once: a full finger-image upload at 115200 baud on each of two paced simulated modules, both
// at the same time in one process, against the slower of the same two uploads run alone. 1.00 means that
// two links cost no more wall time than the slower one alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"

namespace {

constexpr int kBaudIndex = 4;  // 115200
constexpr int kImageCapacity = 300 * 300;
constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;

// A paced module with a finger captured, and the link to it.
struct Side {
    SimModule module;
    SimSerialEndpoint endpoint{module};
    CCommunication link;
    std::vector<uint8_t> image = std::vector<uint8_t>(kImageCapacity);

    bool Open(uint8_t deviceId) {
        module.SetParam(PARAM_BAUDRATE, kBaudIndex + 1);
        module.SetParam(PARAM_DEVICE_ID, deviceId);
        SimSerialOptions options;
        options.pace = true;
        if (endpoint.Start(options) != 0 || link.OpenConnection(COMM_MODE_SERIAL, endpoint.DevicePath(),
                                                                kBaudIndex, 0, deviceId) != OPEN_OK) {
            return false;
        }
        module.PressFinger(deviceId);
        return link.SwitchSensor(1) == 0 && link.CaptureImage() == 0;
    }

    // Milliseconds of one full upload; negative when it failed.
    double Upload() {
        int width = 0;
        int height = 0;
        const auto start = Clock::now();
        if (link.UpImage(0, image.data(), kImageCapacity, &width, &height) != 0) {
            return -1;
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    Side first;
    Side second;
    if (!first.Open(1) || !second.Open(2)) {
        std::fprintf(stderr, "two_links: cannot reach the simulated modules\n");
        return 1;
    }
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        const double alone = std::max(first.Upload(), second.Upload());
        double together[2] = {0, 0};
        const auto start = Clock::now();
        std::thread other([&] { together[1] = second.Upload(); });
        together[0] = first.Upload();
        other.join();
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (alone <= 0 || together[0] <= 0 || together[1] <= 0) {
            std::fprintf(stderr, "two_links: an upload failed in round %d\n", round);
            return 1;
        }
        ratios.push_back(wall / alone);
        std::fprintf(stderr, "two_links: round %d: %.1f ms together, %.1f ms the slower alone\n", round, wall,
                     alone);
    }
    std::printf("two_links: %.3f\n", Median(ratios));
    return 0;
}
