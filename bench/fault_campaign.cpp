// The fault campaign: the device link against the simulated module over a real pseudo-terminal, paced at
// the wire speed of the line, with a line fault injected into about one command in five: a dropped or
// damaged byte, an answer held back below or just above the time-out, a module that stalls or stays
// silent, a hang-up in the middle of a transfer, an answer addressed to another host, a copy for another
// host first, and a late answer. The commands are those that move data: the connection test, templates
// up and down, images up and down, firmware. Every command that succeeds is checked against the module's
// state byte for byte; the command after a fault always runs without one.
//
// A late answer is what a busy module sends: the answer to the faulted command, 0.1 to 2 s after that
// command's time-out. The next command is sent at once, without waiting the late answer out, so that the
// late answer lands while the host waits for the next command's own answer, which the module sends right
// after the late one.
// The next command is always another command than the late one, so that the two answers can be told
// apart, and the late answer leaves it at least 300 ms of its own time-out: a link that passes over an
// answer to another command loses only the command that timed out. An image upload whose stream would
// keep the line busy too long for that takes another fault. Whether each late answer did land in the
// next command's wait is reported on stderr.
//
//   fault_campaign [--commands N] [--seed N] [--baud RATE]     (default 1200 commands at 230400 baud)
//
// It runs for minutes: the time-outs it provokes are the real ones. It prints
//   fault_campaign_commands: N         commands run
//   fault_campaign_faults: N           commands run with a fault
//   fault_campaign_unbounded: N        faulted commands that did not end within their time-out, the time
//                                      the same command takes without a fault and a margin of 1 s
//   fault_campaign_corrupt: N          successes whose data differ from the module's
//   fault_campaign_next_ok_ratio: R    share of commands after a fault (other than a hang-up) that
//                                      succeed
// and on stderr the faults by kind and every miss. It exits with 1 when a goal is missed (unbounded or
// corrupt above 0, the ratio below 0.99), with 2 when the module cannot be reached.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Trace.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/Packet.h"
#include "sim/SimFaults.h"
#include "sim/SimImage.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "sim/SimTemplate.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kHostId = 0;
constexpr uint8_t kOtherHostId = 9;
// A faulted command ends within its time-out, the time it takes without the fault, and this margin.
constexpr int64_t kMarginMs = 1000;
// A delay above the time-out: the answer comes just too late, as from a module that was busy.
constexpr uint32_t kLateByMs = 50;
// A late answer comes this long after the command's time-out.
constexpr uint32_t kLateMinMs = 100;
constexpr uint32_t kLateMaxMs = 2000;
// Of its own time-out, the command after a late answer keeps at least this long for its answer once the
// late answer is through.
constexpr int64_t kLateRoomMs = 300;
// A command that has not ended this long after its bound is not going to: the campaign stops there.
constexpr int64_t kGiveUpMs = 60000;
constexpr int kImageCapacity = 90000;
constexpr int kEnrolled = 5;

struct Options {
    int commands = 1200;
    uint32_t seed = 17;
    uint32_t baud = 230400;
};

enum class Kind { TestConnection, UpTemplate, DownTemplate, UpImage, DownImage, Firmware };

enum class Fault {
    None,
    Drop,
    Corrupt,
    DelayBelow,
    DelayAbove,
    Late,
    Stall,
    Silent,
    HangUp,
    OtherHost,
    ForeignFirst
};
constexpr Fault kFaults[] = {Fault::Drop,      Fault::Corrupt,     Fault::DelayBelow, Fault::DelayAbove,
                             Fault::Late,      Fault::Stall,       Fault::Silent,     Fault::HangUp,
                             Fault::OtherHost, Fault::ForeignFirst};

const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::None:
            return "none";
        case Fault::Drop:
            return "drop";
        case Fault::Corrupt:
            return "corrupt";
        case Fault::DelayBelow:
            return "delay below the time-out";
        case Fault::DelayAbove:
            return "delay above the time-out";
        case Fault::Late:
            return "late answer";
        case Fault::Stall:
            return "stall";
        case Fault::Silent:
            return "silent";
        case Fault::HangUp:
            return "hang-up";
        case Fault::OtherHost:
            return "answer to another host";
        case Fault::ForeignFirst:
            return "foreign copy first";
    }
    return "?";
}

// One command of the campaign: its kind and, for images and firmware, which size.
struct Plan {
    Kind kind = Kind::TestConnection;
    int variant = 0;
};

// The sizes the image and firmware commands move.
struct Size {
    int width;
    int height;
};
constexpr Size kDownImageSizes[] = {{64, 48}, {96, 96}, {121, 133}};
constexpr uint32_t kFirmwareSizes[] = {300, 512, 1500, 4096};

const char* KindName(const Plan& plan) {
    switch (plan.kind) {
        case Kind::TestConnection:
            return "connection test";
        case Kind::UpTemplate:
            return "template up";
        case Kind::DownTemplate:
            return "template down";
        case Kind::UpImage:
            return plan.variant == 0 ? "image up (full)" : "image up (quarter)";
        case Kind::DownImage:
            return "image down";
        case Kind::Firmware:
            return "firmware";
    }
    return "?";
}

uint16_t CommandCode(Kind kind) {
    switch (kind) {
        case Kind::TestConnection:
            return CMD_TEST_CONNECTION;
        case Kind::UpTemplate:
            return CMD_UP_TEMPLATE;
        case Kind::DownTemplate:
            return CMD_DOWN_TEMPLATE;
        case Kind::UpImage:
            return CMD_UP_IMAGE;
        case Kind::DownImage:
            return CMD_DOWN_IMAGE;
        case Kind::Firmware:
            return CMD_UPGRADE_FIRMWARE;
    }
    return 0;
}

int Chunks(int64_t bytes, int chunk) {
    return static_cast<int>((bytes + chunk - 1) / chunk);
}

// What the module sends for the command: its packets, and the answers they come in, one answer for each
// packet of the host's.
struct Traffic {
    int packets;
    int answers;
};

// The sizes of the module's packets: the response, then the data packets (image chunks and templates
// of about 510 bytes, answers to the host's data packets of 12).
size_t PacketSize(const Plan& plan, uint32_t packet) {
    if (packet == 1) {
        return FIXED_PACKET_SIZE;
    }
    return plan.kind == Kind::UpTemplate || plan.kind == Kind::UpImage ? 510 : 12;
}

// For an image upload: the image the module holds, captured or downloaded last.
Traffic TrafficOf(const Plan& plan, const SimImage& current) {
    switch (plan.kind) {
        case Kind::TestConnection:
            return {1, 1};
        case Kind::UpTemplate:
            return {2, 1};
        case Kind::DownTemplate:
            return {2, 2};
        case Kind::UpImage: {
            const int64_t pixels = plan.variant == 0 ? int64_t{current.width} * current.height
                                                     : int64_t{current.width / 2} * (current.height / 2);
            return {1 + Chunks(pixels, IMAGE_CHUNK_SIZE), 1};
        }
        case Kind::DownImage: {
            const Size size = kDownImageSizes[plan.variant];
            const int chunks = Chunks(int64_t{size.width} * size.height, IMAGE_CHUNK_SIZE);
            return {1 + chunks, 1 + chunks};
        }
        case Kind::Firmware: {
            const int chunks = Chunks(kFirmwareSizes[plan.variant], FIRMWARE_CHUNK_SIZE);
            return {1 + chunks, 1 + chunks};
        }
    }
    return {1, 1};
}

constexpr Kind kKinds[] = {Kind::TestConnection, Kind::UpTemplate, Kind::DownTemplate,
                           Kind::UpImage,        Kind::DownImage,  Kind::Firmware};

int VariantCount(Kind kind) {
    switch (kind) {
        case Kind::UpImage:
            return 2;
        case Kind::DownImage:
            return static_cast<int>(std::size(kDownImageSizes));
        case Kind::Firmware:
            return static_cast<int>(std::size(kFirmwareSizes));
        default:
            return 1;
    }
}

// Which figure a command counts against, and why, or what it failed to put to the test, for the report on
// stderr.
struct Miss {
    int index;
    std::string what;
};

class Campaign {
public:
    explicit Campaign(const Options& options) : m_options(options), m_random(options.seed) {}

    bool Connect();
    void Run();
    int Report() const;

private:
    // The outcome of one command: its result and whether data it claims to have moved match the module's.
    struct Outcome {
        int result = COMM_FAILED;
        bool matches = true;
        int64_t ms = 0;
    };

    // The plan drawn ahead for the command after a late answer, or a new one.
    Plan NextPlan();
    Fault NextFault(const Plan& plan);
    // Milliseconds the module's answer to the command packet takes on the wire: the response, and for
    // uploads the data packets behind it.
    int64_t AnswerWireMs(const Plan& plan) const;
    // Whether a late answer to the command leaves any command after it room for its own answer.
    bool LateFits(const Plan& plan) const;
    // After the command that followed a late answer: waits until all of the late answer is out, so that
    // what is left of it meets no other command.
    void WaitOutLateAnswer();
    // Sets the fault for the command; the longest wait it may add, in milliseconds.
    int64_t Inject(Fault fault, const Plan& plan, uint32_t& delayMs);
    // What the last fault was and what it hit, for the report.
    std::string m_lastFault;
    Outcome Execute(const Plan& plan);
    bool Reconnect();
    int64_t CleanTime(const Plan& plan) const;
    void Watch(int64_t boundMs);

    Options m_options;
    std::mt19937 m_random;
    SimModule m_module;
    SimSerialEndpoint m_endpoint{m_module};
    SimSerialOptions m_lineOptions;
    CCommunication m_link;
    int m_baudIndex = 0;
    int m_templateId = 1;
    std::optional<Plan> m_nextPlan;

    // The longest each command took without a fault, by kind and size.
    std::map<std::pair<int, int>, int64_t> m_clean;

    int m_commands = 0;
    int m_faults = 0;
    int m_unbounded = 0;
    int m_corrupt = 0;
    int m_afterFault = 0;
    int m_afterFaultOk = 0;
    // Late answers followed by a command, and those of them that came while that command waited.
    int m_lateFollowed = 0;
    int m_lateLanded = 0;
    std::map<Fault, int> m_byFault;
    std::map<Fault, int> m_failedByFault;
    std::vector<Miss> m_misses;

    std::atomic<int64_t> m_deadlineMs{INT64_MAX};
};

bool Campaign::Connect() {
    for (int i = 0; i < BAUD_RATE_COUNT; ++i) {
        if (BaudRateTable[i] == m_options.baud) {
            m_baudIndex = i;
        }
    }
    if (BaudRateTable[m_baudIndex] != m_options.baud || !m_module.SetParam(PARAM_BAUDRATE, m_baudIndex + 1)) {
        std::fprintf(stderr, "fault_campaign: no line rate %u\n", m_options.baud);
        return false;
    }
    for (int id = 1; id <= kEnrolled; ++id) {
        m_module.EnrollFinger(id, 20 + id);
    }
    m_module.PressFinger(21);
    m_lineOptions.pace = true;
    if (m_endpoint.Start(m_lineOptions) != 0 ||
        m_link.OpenConnection(COMM_MODE_SERIAL, m_endpoint.DevicePath(), m_baudIndex, kHostId,
                              m_module.DeviceId()) != OPEN_OK) {
        return false;
    }
    // An image to upload and a template in RAM buffer 0.
    return m_link.SwitchSensor(1) == 0 && m_link.CaptureImage() == 0 && m_link.LoadTemplate(1, 0) == 0;
}

bool Campaign::Reconnect() {
    m_endpoint.Stop();
    m_endpoint.Faults().ClearFaults();
    return m_endpoint.Start(m_lineOptions) == 0 &&
           m_link.OpenConnection(COMM_MODE_SERIAL, m_endpoint.DevicePath(), m_baudIndex, kHostId,
                                 m_module.DeviceId()) == OPEN_OK;
}

Plan Campaign::NextPlan() {
    if (m_nextPlan) {
        const Plan next = *m_nextPlan;
        m_nextPlan.reset();
        return next;
    }
    // Connection tests, templates up, templates down and images up twice as often as images down and
    // firmware; full images one time in three.
    static constexpr Kind kMix[] = {
        Kind::TestConnection, Kind::TestConnection, Kind::UpTemplate, Kind::UpTemplate, Kind::DownTemplate,
        Kind::DownTemplate,   Kind::UpImage,        Kind::UpImage,    Kind::DownImage,  Kind::Firmware};
    Plan plan;
    plan.kind = kMix[m_random() % std::size(kMix)];
    if (plan.kind == Kind::UpImage) {
        plan.variant = m_random() % 3 == 0 ? 0 : 1;
    } else {
        plan.variant = static_cast<int>(m_random() % static_cast<uint32_t>(VariantCount(plan.kind)));
    }
    return plan;
}

Fault Campaign::NextFault(const Plan& plan) {
    // One command in four of those that may carry one: with the clean command after each fault, about one
    // in five in all.
    if (m_random() % 4 != 0) {
        return Fault::None;
    }
    Fault fault = Fault::None;
    do {
        fault = kFaults[m_random() % std::size(kFaults)];
    } while (fault == Fault::Late && !LateFits(plan));
    return fault;
}

int64_t Campaign::AnswerWireMs(const Plan& plan) const {
    const bool upload = plan.kind == Kind::UpTemplate || plan.kind == Kind::UpImage;
    const uint32_t packets =
        upload ? static_cast<uint32_t>(TrafficOf(plan, m_module.CurrentImage()).packets) : 1;
    int64_t bytes = 0;
    for (uint32_t packet = 1; packet <= packets; ++packet) {
        bytes += static_cast<int64_t>(PacketSize(plan, packet));
    }
    // 10 bits a byte.
    return (bytes * 10 * 1000 + m_options.baud - 1) / m_options.baud;
}

bool Campaign::LateFits(const Plan& plan) const {
    int64_t shortest = INT64_MAX;
    for (Kind kind : kKinds) {
        shortest = std::min<int64_t>(shortest, ResponseTimeoutMs(m_link.State(), CommandCode(kind)));
    }
    return AnswerWireMs(plan) + kLateRoomMs + kLateMinMs <= shortest;
}

void Campaign::WaitOutLateAnswer() {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kGiveUpMs);
    while (m_endpoint.Faults().LateAnswerState() != SimFaults::LateState::None && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int64_t Campaign::Inject(Fault fault, const Plan& plan, uint32_t& delayMs) {
    SimFaults& faults = m_endpoint.Faults();
    const Traffic traffic = TrafficOf(plan, m_module.CurrentImage());
    const int64_t timeoutMs = ResponseTimeoutMs(m_link.State(), CommandCode(plan.kind));
    // A packet of the module's answer, and a byte of it.
    const uint32_t packet = 1 + m_random() % static_cast<uint32_t>(traffic.packets);
    const size_t offset = m_random() % PacketSize(plan, packet);
    delayMs = 0;
    m_lastFault = std::string(FaultName(fault)) + " on " + KindName(plan);
    const auto where = [&](const std::string& what) { m_lastFault += " (" + what + ")"; };
    switch (fault) {
        case Fault::None:
            return 0;
        case Fault::Drop:
            faults.DropByte(packet, offset);
            where("packet " + std::to_string(packet) + ", byte " + std::to_string(offset));
            return timeoutMs;
        case Fault::Corrupt:
            faults.CorruptByte(packet, offset);
            where("packet " + std::to_string(packet) + ", byte " + std::to_string(offset));
            return timeoutMs;
        case Fault::DelayBelow:
            // Each answer held back, below the time-out; bulk transfers, with an answer to every chunk,
            // by less.
            delayMs = traffic.answers > 2 ? 10 + m_random() % 90
                                          : 200 + m_random() % static_cast<uint32_t>(timeoutMs - 700);
            faults.SetDelay(delayMs);
            where(std::to_string(delayMs) + " ms");
            return int64_t{delayMs} * traffic.answers;
        case Fault::DelayAbove:
            delayMs = static_cast<uint32_t>(timeoutMs) + kLateByMs;
            faults.SetDelay(delayMs);
            where(std::to_string(delayMs) + " ms");
            return delayMs;
        case Fault::Late: {
            // The next command is drawn now: another than this one, and late by no more than leaves it
            // its room within its own time-out.
            Plan next;
            do {
                next = NextPlan();
            } while (next.kind == plan.kind);
            m_nextPlan = next;
            const int64_t room = int64_t{ResponseTimeoutMs(m_link.State(), CommandCode(next.kind))} -
                                 AnswerWireMs(plan) - kLateRoomMs;
            const auto most = static_cast<uint32_t>(std::clamp<int64_t>(room, kLateMinMs, kLateMaxMs));
            const uint32_t lateMs = kLateMinMs + m_random() % (most - kLateMinMs + 1);
            delayMs = static_cast<uint32_t>(timeoutMs) + lateMs;
            faults.AnswerLate(delayMs);
            where(std::to_string(lateMs) + " ms after the time-out, then " + KindName(next));
            return timeoutMs;
        }
        case Fault::Stall: {
            const uint32_t after = m_random() % static_cast<uint32_t>(traffic.packets);
            faults.StallAfter(after);
            where("after " + std::to_string(after) + " packets");
            return timeoutMs;
        }
        case Fault::Silent:
            faults.SetSilent(true);
            return timeoutMs;
        case Fault::HangUp: {
            const uint32_t after = m_random() % static_cast<uint32_t>(traffic.packets);
            faults.HangUpAfter(after);
            where("after " + std::to_string(after) + " packets");
            return 0;
        }
        case Fault::OtherHost:
            faults.AddressAnswersTo(kOtherHostId, 1);
            return timeoutMs;
        case Fault::ForeignFirst:
            faults.PrecedeAnswersWithForeign(kOtherHostId, 1);
            return 0;
    }
    return 0;
}

Campaign::Outcome Campaign::Execute(const Plan& plan) {
    Outcome outcome;
    const Clock::time_point start = Clock::now();
    switch (plan.kind) {
        case Kind::TestConnection:
            outcome.result = m_link.TestConnection();
            break;
        case Kind::UpTemplate: {
            SimTemplate expected{};
            m_module.GetRamBuffer(0, expected);
            uint8_t got[TEMPLATE_SIZE] = {};
            outcome.result = m_link.UpTemplate(0, got);
            outcome.matches = std::equal(expected.begin(), expected.end(), got);
            break;
        }
        case Kind::DownTemplate: {
            // Another enrolled finger than the one in the buffer, so that a success must have moved it.
            SimTemplate now{};
            SimTemplate bytes{};
            m_module.GetRamBuffer(0, now);
            do {
                m_templateId = m_templateId % kEnrolled + 1;
                m_module.GetTemplate(m_templateId, bytes);
            } while (bytes == now);
            outcome.result = m_link.DownTemplate(0, bytes.data());
            SimTemplate stored{};
            outcome.matches = m_module.GetRamBuffer(0, stored) && stored == bytes;
            break;
        }
        case Kind::UpImage: {
            const SimImage current = m_module.CurrentImage();
            const SimImage expected = plan.variant == 0 ? current : QuarterImage(current);
            std::vector<uint8_t> image(kImageCapacity);
            int width = 0;
            int height = 0;
            outcome.result = m_link.UpImage(static_cast<uint8_t>(plan.variant), image.data(), kImageCapacity,
                                            &width, &height);
            image.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
            outcome.matches =
                width == expected.width && height == expected.height && image == expected.pixels;
            break;
        }
        case Kind::DownImage: {
            const Size size = kDownImageSizes[plan.variant];
            SimImage sent;
            sent.width = size.width;
            sent.height = size.height;
            sent.pixels.resize(static_cast<size_t>(size.width) * static_cast<size_t>(size.height));
            for (uint8_t& pixel : sent.pixels) {
                pixel = static_cast<uint8_t>(m_random());
            }
            outcome.result = m_link.DownImage(sent.pixels.data(), size.width, size.height);
            const SimImage received = m_module.LastDownloadedImage();
            outcome.matches = received.width == sent.width && received.height == sent.height &&
                              received.pixels == sent.pixels;
            break;
        }
        case Kind::Firmware: {
            std::vector<uint8_t> firmware(kFirmwareSizes[plan.variant]);
            for (uint8_t& byte : firmware) {
                byte = static_cast<uint8_t>(m_random());
            }
            outcome.result = m_link.UpgradeFirmware(firmware.data(), static_cast<uint32_t>(firmware.size()));
            outcome.matches = m_module.FirmwareComplete() && m_module.ReceivedFirmware() == firmware;
            break;
        }
    }
    outcome.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return outcome;
}

int64_t Campaign::CleanTime(const Plan& plan) const {
    const auto found = m_clean.find({static_cast<int>(plan.kind), plan.variant});
    return found != m_clean.end() ? found->second : 0;
}

void Campaign::Watch(int64_t boundMs) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    m_deadlineMs = boundMs == INT64_MAX ? INT64_MAX : now + boundMs + kGiveUpMs;
}

void Campaign::Run() {
    // A watchdog: a command that never ends would otherwise keep the campaign waiting without a word.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int64_t now =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                    .count();
            if (now > m_deadlineMs.load()) {
                std::fprintf(stderr, "fault_campaign: command %d has not ended a minute past its bound\n",
                             m_commands + 1);
                std::_Exit(1);
            }
        }
    });

    // Each command once without a fault first, so that every bound has its clean time.
    std::vector<Plan> plans;
    for (Kind kind : kKinds) {
        for (int variant = 0; variant < VariantCount(kind); ++variant) {
            plans.push_back({kind, variant});
        }
    }
    Fault previous = Fault::None;
    std::string previousFault;
    for (int i = 0; i < m_options.commands; ++i) {
        const Plan plan = i < static_cast<int>(plans.size()) ? plans[static_cast<size_t>(i)] : NextPlan();
        const Fault fault =
            i < static_cast<int>(plans.size()) || previous != Fault::None ? Fault::None : NextFault(plan);
        uint32_t delayMs = 0;
        const int64_t waitMs = Inject(fault, plan, delayMs);
        const int64_t boundMs = CleanTime(plan) + waitMs + kMarginMs;
        // After a late answer: whether it is still to come as this command is sent.
        const bool lateAhead =
            previous == Fault::Late && m_endpoint.Faults().LateAnswerState() == SimFaults::LateState::Held;
        Watch(boundMs);
        const Outcome outcome = Execute(plan);
        Watch(INT64_MAX);
        ++m_commands;
        if (previous == Fault::Late) {
            ++m_lateFollowed;
            const bool stillToCome = m_endpoint.Faults().LateAnswerState() == SimFaults::LateState::Held;
            if (lateAhead && !stillToCome) {
                ++m_lateLanded;
            } else {
                m_misses.push_back({i + 1, std::string("late answer not in the wait of ") + KindName(plan) +
                                               (lateAhead ? ": it came after the command ended"
                                                          : ": it came before the command was sent") +
                                               ", after " + previousFault});
            }
            WaitOutLateAnswer();
        }
        const bool ok = outcome.result == 0 && outcome.matches;
        if (outcome.result == 0 && !outcome.matches) {
            ++m_corrupt;
            m_misses.push_back(
                {i + 1, std::string("corrupt: ") + KindName(plan) + " with " + FaultName(fault)});
        }
        if (fault == Fault::None && ok) {
            int64_t& clean = m_clean[{static_cast<int>(plan.kind), plan.variant}];
            clean = std::max(clean, outcome.ms);
        }
        if (previous != Fault::None && previous != Fault::HangUp) {
            ++m_afterFault;
            if (ok) {
                ++m_afterFaultOk;
            } else {
                m_misses.push_back({i + 1, std::string("failed after a fault: ") + KindName(plan) +
                                               " (result " + std::to_string(outcome.result) + ") after " +
                                               previousFault});
            }
        }
        if (fault != Fault::None) {
            ++m_faults;
            ++m_byFault[fault];
            m_failedByFault[fault] += ok ? 0 : 1;
            if (outcome.ms > boundMs) {
                ++m_unbounded;
                m_misses.push_back({i + 1, std::string("unbounded: ") + KindName(plan) + " with " +
                                               FaultName(fault) + " took " + std::to_string(outcome.ms) +
                                               " ms, bound " + std::to_string(boundMs) + " ms"});
            }
            m_endpoint.Faults().ClearFaults();
            if (fault == Fault::HangUp && !Reconnect()) {
                std::fprintf(stderr, "fault_campaign: cannot reconnect after a hang-up\n");
                std::_Exit(2);
            }
            if (fault == Fault::DelayAbove && outcome.ms < delayMs) {
                // The late answer is let out before the next command, as it would be before a person
                // clicks again.
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs - outcome.ms + 300));
            }
        }
        previous = fault;
        previousFault = m_lastFault + ", result " + std::to_string(outcome.result) + " in " +
                        std::to_string(outcome.ms) + " ms";
    }
    done = true;
    watchdog.join();
}

int Campaign::Report() const {
    std::fprintf(stderr, "fault_campaign: seed %u, %u baud, margin %lld ms\n", m_options.seed, m_options.baud,
                 static_cast<long long>(kMarginMs));
    // Every kind, those that did not come up too.
    for (Fault fault : kFaults) {
        const auto count = m_byFault.find(fault);
        const auto failed = m_failedByFault.find(fault);
        std::fprintf(stderr, "  %-26s %4d, of which the command failed %d\n", FaultName(fault),
                     count != m_byFault.end() ? count->second : 0,
                     failed != m_failedByFault.end() ? failed->second : 0);
    }
    std::fprintf(stderr, "  late answers that came while the next command waited: %d of %d\n", m_lateLanded,
                 m_lateFollowed);
    for (const Miss& miss : m_misses) {
        std::fprintf(stderr, "  command %d: %s\n", miss.index, miss.what.c_str());
    }
    const double ratio = m_afterFault > 0 ? static_cast<double>(m_afterFaultOk) / m_afterFault : 1.0;
    std::printf("fault_campaign_commands: %d\n", m_commands);
    std::printf("fault_campaign_faults: %d\n", m_faults);
    std::printf("fault_campaign_unbounded: %d\n", m_unbounded);
    std::printf("fault_campaign_corrupt: %d\n", m_corrupt);
    std::printf("fault_campaign_next_ok_ratio: %.3f\n", ratio);
    return m_unbounded == 0 && m_corrupt == 0 && ratio >= 0.99 ? 0 : 1;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        char* end = nullptr;
        const unsigned long value = std::strtoul(argv[i + 1], &end, 10);
        if (*end != '\0') {
            return false;
        }
        if (name == "--commands") {
            options.commands = static_cast<int>(value);
        } else if (name == "--seed") {
            options.seed = static_cast<uint32_t>(value);
        } else if (name == "--baud") {
            options.baud = static_cast<uint32_t>(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: fault_campaign [--commands N] [--seed N] [--baud RATE]\n");
        return 2;
    }
    // Failures are the point here: their message boxes and trace lines would only fill the terminal.
    SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return IDOK; });
    SetTraceSink([](const std::string&) {});
    Campaign campaign(options);
    if (!campaign.Connect()) {
        std::fprintf(stderr, "fault_campaign: cannot reach the simulated module\n");
        return 2;
    }
    campaign.Run();
    return campaign.Report();
}
