// What writing a capture costs an exchange: a full image upload at 921600 baud against the simulated
// module paced at the line rate, timed with a capture of the link being written and without, the median of
// several runs each, taken by turns. 1.000 means the capture costs the exchange nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/CaptureObserver.h"
#include "protocol/CaptureWriter.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"

namespace {

constexpr int BAUD_INDEX = 7;  // 921600
constexpr int IMAGE_PIXELS = 242 * 266;
constexpr int RUNS = 5;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One upload, in milliseconds; negative when it failed.
double TimeUpload(CCommunication& link, std::vector<uint8_t>& image) {
    using Clock = std::chrono::steady_clock;
    int width = 0, height = 0;
    const auto start = Clock::now();
    const int result = link.UpImage(0, image.data(), IMAGE_PIXELS, &width, &height);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return result == 0 ? ms : -1;
}

// One upload with a capture of the link written to the path.
double TimeCapturedUpload(CCommunication& link, std::vector<uint8_t>& image, const std::string& path) {
    CaptureWriter writer;
    std::string failure;
    if (!writer.Open(path, failure)) {
        std::fprintf(stderr, "capture_overhead: %s\n", failure.c_str());
        return -1;
    }
    LinkCapture capture(link, writer, CaptureInterfaceFor("Simulator", false, BaudRateTable[BAUD_INDEX], 1),
                        false);
    const double ms = TimeUpload(link, image);
    capture.Finish();
    return writer.Close(failure) ? ms : -1;
}

}  // namespace

int main() {
    SimModule module;
    module.SetParam(PARAM_BAUDRATE, static_cast<uint32_t>(BAUD_INDEX + 1));
    SimSerialEndpoint endpoint(module);
    SimSerialOptions options;
    options.pace = true;
    CCommunication link;
    if (endpoint.Start(options) != 0 ||
        link.OpenConnection(COMM_MODE_SERIAL, endpoint.DevicePath(), BAUD_INDEX, 0, 1) != OPEN_OK) {
        std::fprintf(stderr, "capture_overhead: cannot reach the simulated module\n");
        return 1;
    }
    module.PressFinger(1);
    if (link.SwitchSensor(1) != 0 || link.CaptureImage() != 0) {
        std::fprintf(stderr, "capture_overhead: no image captured\n");
        return 1;
    }
    const std::string path = "/tmp/whorlix-capture-overhead-" + std::to_string(::getpid()) + ".pcapng";
    std::vector<uint8_t> image(IMAGE_PIXELS);
    std::vector<double> plain;
    std::vector<double> captured;
    for (int run = 0; run < RUNS; ++run) {
        plain.push_back(TimeUpload(link, image));
        captured.push_back(TimeCapturedUpload(link, image, path));
    }
    ::unlink(path.c_str());
    link.CloseConnection();
    if (*std::min_element(plain.begin(), plain.end()) <= 0 ||
        *std::min_element(captured.begin(), captured.end()) <= 0) {
        std::fprintf(stderr, "capture_overhead: an upload failed\n");
        return 1;
    }
    std::printf("capture_overhead: %.3f ratio\n", Median(captured) / Median(plain));
    return 0;
}
