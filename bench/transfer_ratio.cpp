// Host time of the bulk transfers divided by the wire time of the same bytes, against the simulated module
// paced at the line rate (10 bits a byte, both directions). The pauses the protocol asks for count as wire
// time. 1.00 means the host adds nothing to what the line itself takes.
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"

namespace {

// The image that both image transfers move, 242 by 266, which is 64372 pixels.
constexpr int IMAGE_WIDTH = 242;
constexpr int IMAGE_HEIGHT = 266;
constexpr int IMAGE_PIXELS = IMAGE_WIDTH * IMAGE_HEIGHT;
constexpr uint32_t FIRMWARE_SIZE = 256 * 1024;
// Byte counts added up by the wire estimates below: FIXED twice for each transfer, OVERHEAD once
// for each packet, and RESULT_ONLY, which is two bytes more than OVERHEAD.
constexpr int FIXED = 26;
constexpr int OVERHEAD = 10;
constexpr int RESULT_ONLY = OVERHEAD + 2;

struct Transfer {
    const char* name;
    long wireBytes;  // both directions
    double pauseMs;  // pauses the host must make
    std::function<int()> run;
};

// Rounds up, so a partial last chunk still counts: Chunks(10, 4) is 3.
long Chunks(long total, long size) {
    return (total + size - 1) / size;
}

double Measure(const Transfer& transfer, uint32_t baud) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const int result = transfer.run();
    const double hostMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // A ratio of 0 marks a failed run, and RunAt counts it as a failure because it requires ratio
    // > 0.
    if (result != 0) {
        std::fprintf(stderr, "%s at %u: result %d\n", transfer.name, baud, result);
        return 0;
    }
    // Ten bits for each byte at baud bits a second, plus the pauses: 11520 bytes at 115200 baud
    // take 1000 ms.
    const double wireMs = transfer.wireBytes * 10.0 * 1000.0 / baud + transfer.pauseMs;
    return hostMs / wireMs;
}

bool RunAt(int baudIndex) {
    const uint32_t baud = BaudRateTable[baudIndex];
    SimModule module;
    // The module's parameter gets baudIndex + 1, while OpenConnection below takes baudIndex
    // itself.
    module.SetParam(PARAM_BAUDRATE, static_cast<uint32_t>(baudIndex + 1));
    SimSerialEndpoint endpoint(module);
    SimSerialOptions options;
    options.pace = true;
    CCommunication link;
    if (endpoint.Start(options) != 0 ||
        link.OpenConnection(COMM_MODE_SERIAL, endpoint.DevicePath(), baudIndex, 0, 1) != OPEN_OK) {
        std::fprintf(stderr, "transfer_ratio: cannot reach the simulated module at %u\n", baud);
        return false;
    }
    // A finger is pressed and one enrolled, so the capture below and LoadTemplate before the
    // timings have something to work on. If either step fails, this rate ends with no ratio
    // printed.
    module.PressFinger(1);
    module.EnrollFinger(1, 1);
    if (link.SwitchSensor(1) != 0 || link.CaptureImage() != 0) {
        std::fprintf(stderr, "transfer_ratio: no capture at %u\n", baud);
        return false;
    }

    // The image starts as zeros, but upimage runs before downimage and fills it, so downimage
    // sends the captured picture. Firmware bytes are i × 13 cut to eight bits.
    std::vector<uint8_t> image(IMAGE_PIXELS);
    std::vector<uint8_t> firmware(FIRMWARE_SIZE);
    for (size_t i = 0; i < firmware.size(); ++i) {
        firmware[i] = static_cast<uint8_t>(i * 13);
    }
    uint8_t tmpl[TEMPLATE_SIZE] = {};
    int width = 0, height = 0;
    const long imageChunks = Chunks(IMAGE_PIXELS, IMAGE_CHUNK_SIZE);
    const long firmwareChunks = Chunks(FIRMWARE_SIZE, FIRMWARE_CHUNK_SIZE);
    // The transfers run in this order, so each upload fills the buffer that the next download
    // sends. The downloads add a RESULT_ONLY answer for every chunk.
    const Transfer transfers[] = {
        {"upimage", 2 * FIXED + imageChunks * (OVERHEAD + 4) + IMAGE_PIXELS, 0,
         [&] { return link.UpImage(0, image.data(), IMAGE_PIXELS, &width, &height); }},
        {"downimage", 2 * FIXED + imageChunks * (OVERHEAD + 2 + RESULT_ONLY) + IMAGE_PIXELS,
         (IMAGE_PIXELS / IMAGE_CHUNK_SIZE) * double{CHUNK_PAUSE_MS},
         [&] { return link.DownImage(image.data(), IMAGE_WIDTH, IMAGE_HEIGHT); }},
        {"uptemplate", 2 * FIXED + OVERHEAD + 2 + TEMPLATE_SIZE, 0, [&] { return link.UpTemplate(0, tmpl); }},
        {"downtemplate", 2 * FIXED + OVERHEAD + 2 + TEMPLATE_SIZE + RESULT_ONLY, double{DATA_PHASE_PAUSE_MS},
         [&] { return link.DownTemplate(1, tmpl); }},
        {"firmware", 2 * FIXED + firmwareChunks * (OVERHEAD + RESULT_ONLY) + FIRMWARE_SIZE,
         (FIRMWARE_SIZE / FIRMWARE_CHUNK_SIZE) * double{CHUNK_PAUSE_MS},
         [&] { return link.UpgradeFirmware(firmware.data(), FIRMWARE_SIZE); }},
    };
    if (link.LoadTemplate(1, 0) != 0) {
        return false;
    }
    bool ok = true;
    // Every transfer is measured and printed even after a failure, and ok only records the
    // failure. The flush shows each line as soon as it is measured.
    for (const Transfer& transfer : transfers) {
        const double ratio = Measure(transfer, baud);
        ok = ok && ratio > 0;
        std::printf("%s_ratio_%u: %.3f\n", transfer.name, baud, ratio);
        std::fflush(stdout);
    }
    link.CloseConnection();
    return ok;
}

}  // namespace

int main() {
    // Index 7 runs first, then 4, and both always run. The exit code is 0 only when both pass.
    const bool fast = RunAt(7);
    const bool slow = RunAt(4);
    return fast && slow ? 0 : 1;
}
