/*
 * Answers host packets from a replay script, standing in for the module. Answer takes the mutex
 * and compares the packet with the step at m_next through Matches. On a match it hands back that
 * step's captured answers and advances; otherwise Depart counts, reports and refuses the packet
 * without advancing. FollowRateChange runs inside Answer under that lock and, after construction,
 * is the only writer of m_lineRate, which is why LineRate, Played and Departures lock too;
 * HangUpDue reads only the const script.
 */
#include "sim/SimReplay.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "protocol/Bytes.h"
#include "protocol/CommandNames.h"
#include "protocol/Commands.h"
#include "protocol/PacketFormat.h"
#include "protocol/PacketTrace.h"
#include "sim/SimFraming.h"
#include "sim/SimModule.h"

namespace {

// The result a departing packet is refused with, as the module refuses what it does not expect now.
constexpr uint16_t kRefusal = ERR_INVALID_OPERATION_MODE;

// "GetUserCount (0x48) command, 55 AA 00 01 ..." for a packet of any size.
std::string Describe(const uint8_t* bytes, size_t size) {
    // The name part is built only when the packet holds a whole header to read the prefix and
    // command from; a shorter packet is given by its size and hex alone.
    std::string text;
    if (size >= DATA_PACKET_HEAD_SIZE) {
        const uint16_t command = GetU16(bytes + PKT_COMMAND);
        const char* name = CommandName(command);
        char code[16];
        std::snprintf(code, sizeof(code), " (0x%02X) ", command);
        const bool data = GetU16(bytes + PKT_PREFIX) == PREFIX_COMMAND_DATA;
        text = std::string(name != nullptr ? name : "unknown command") + code +
               (data ? "command data" : "command") + ", ";
    }
    const size_t shown = std::min<size_t>(size, TRACE_HEX_BYTES);
    text += std::to_string(size) + " bytes: " + SpacedHex(bytes, shown) + (shown < size ? " ..." : "");
    return text;
}

// The first byte at which two packets differ, within the bytes compared.
size_t FirstDifference(const std::vector<uint8_t>& expected, const uint8_t* bytes, size_t size,
                       size_t compared) {
    // Stops at the shortest of both sizes and the compared length, so a packet equal to the
    // expected one as far as it goes gives its own size: 8 identical bytes against 12 expected
    // yield 8.
    const size_t common = std::min({expected.size(), size, compared});
    size_t at = 0;
    while (at < common && expected[at] == bytes[at]) {
        ++at;
    }
    return at;
}

}  // namespace

SimReplay::SimReplay(SimReplayScript script, const SimReplayOptions& options, Report report)
    : m_script(std::move(script)), m_options(options), m_report(std::move(report)) {
    m_lineRate = options.lineRate;
    // The capture's rate wins only when it fits 32 bits and SimBaudIndex gives it a nonzero index;
    // the width check keeps a rate such as 2^32 + 9600 from being cut to 9600 and taken.
    if (m_script.lineRate <= UINT32_MAX && SimBaudIndex(static_cast<uint32_t>(m_script.lineRate)) != 0) {
        m_lineRate = static_cast<uint32_t>(m_script.lineRate);
    }
}

uint32_t SimReplay::LineRate() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_lineRate;
}

bool SimReplay::HangUpDue() const {
    return m_script.hangUpAtStart;
}

size_t SimReplay::Played() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_next;
}

size_t SimReplay::Departures() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_departures;
}

bool SimReplay::Matches(const SimReplayStep& step, const uint8_t* bytes, size_t size) const {
    // Where the capture wrote the payload as zeros, the sizes must agree and only the header is
    // compared; the size check on the script's command keeps std::equal within it.
    if (step.payloadLeftOut) {
        return size >= DATA_PACKET_HEAD_SIZE && step.command.size() >= DATA_PACKET_HEAD_SIZE &&
               size == step.command.size() &&
               std::equal(bytes, bytes + DATA_PACKET_HEAD_SIZE, step.command.begin());
    }
    return size == step.command.size() && std::equal(bytes, bytes + size, step.command.begin());
}

SimAnswer SimReplay::Answer(const uint8_t* bytes, size_t size) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_next >= m_script.steps.size() || !Matches(m_script.steps[m_next], bytes, size)) {
        return Depart(bytes, size);
    }
    const SimReplayStep& step = m_script.steps[m_next++];
    SimAnswer answer;
    for (const SimReplayAnswer& captured : step.answers) {
        answer.replies.push_back({captured.bytes, m_options.keepTiming ? captured.afterMs : 0});
    }
    answer.hangUpAfter = step.hangUpAfter;
    // Runs while Answer still holds the mutex, so no LineRate call sees the step taken without its
    // rate change.
    FollowRateChange(step);
    if (m_next == m_script.steps.size() && m_report) {
        m_report(step.hangUpAfter ? "the capture's last command was answered: the line is hung up, as it was"
                                  : "the capture's last command was answered");
    }
    return answer;
}

SimAnswer SimReplay::Depart(const uint8_t* bytes, size_t size) {
    ++m_departures;
    if (m_report) {
        std::string line;
        if (m_next < m_script.steps.size()) {
            const SimReplayStep& step = m_script.steps[m_next];
            // SIZE_MAX leaves the comparison bounded by the two packets' sizes alone.
            const size_t compared = step.payloadLeftOut ? DATA_PACKET_HEAD_SIZE : SIZE_MAX;
            line = "packet " + std::to_string(step.number) + " of the capture departs: expected " +
                   Describe(step.command.data(), step.command.size()) +
                   (step.payloadLeftOut ? " (payload left out: header compared)" : "") + "; came " +
                   Describe(bytes, size) + "; first difference at byte " +
                   std::to_string(FirstDifference(step.command, bytes, size, compared)) +
                   "; refused with result " + std::to_string(kRefusal) +
                   ", the next packet is compared with packet " + std::to_string(step.number) + " again";
        } else {
            line = "a packet after the capture's last command: came " + Describe(bytes, size) +
                   "; refused with result " + std::to_string(kRefusal);
        }
        m_report(line);
    }
    SimAnswer answer;
    // A packet too short for a header gives no IDs or command to answer with, so it gets no reply.
    if (size < DATA_PACKET_HEAD_SIZE) {
        return answer;
    }
    const uint16_t command = GetU16(bytes + PKT_COMMAND);
    // The refusal swaps the packet's source and destination IDs, so it comes back to the host from
    // the ID the host addressed.
    const uint8_t host = bytes[PKT_SRC_ID];
    const uint8_t self = bytes[PKT_DST_ID];
    // A refused command-data packet is answered in the response-data form, any other in the plain
    // response form.
    SimPacket refusal = GetU16(bytes + PKT_PREFIX) == PREFIX_COMMAND_DATA
                            ? MakeSimResponseData(command, self, host, kRefusal)
                            : MakeSimResponse(command, self, host, kRefusal);
    answer.replies.push_back({std::move(refusal), 0});
    return answer;
}

void SimReplay::FollowRateChange(const SimReplayStep& step) {
    const std::vector<uint8_t>& command = step.command;
    // Only a plain fixed-size SetParam command for PARAM_BAUDRATE can change the rate; a left-out
    // payload holds zeros, not the captured rate code.
    if (step.payloadLeftOut || command.size() != FIXED_PACKET_SIZE ||
        GetU16(command.data() + PKT_PREFIX) != PREFIX_COMMAND ||
        GetU16(command.data() + PKT_COMMAND) != CMD_SET_PARAM || command[PKT_DATA] != PARAM_BAUDRATE) {
        return;
    }
    // The first fixed-size SetParam response among the answers decides; when there is none, or its
    // result is not ERR_SUCCESS, the rate stays.
    const auto taken = std::find_if(step.answers.begin(), step.answers.end(), [](const SimReplayAnswer& a) {
        return a.bytes.size() == FIXED_PACKET_SIZE &&
               GetU16(a.bytes.data() + PKT_PREFIX) == PREFIX_RESPONSE &&
               GetU16(a.bytes.data() + PKT_COMMAND) == CMD_SET_PARAM;
    });
    if (taken == step.answers.end() || GetU16(taken->bytes.data() + PKT_RESULT) != ERR_SUCCESS) {
        return;
    }
    // The rate code is the four bytes after the parameter byte; a code that SimBaudRate maps to 0
    // leaves the rate as it was.
    const uint32_t rate = SimBaudRate(GetU32(command.data() + PKT_DATA + 1));
    if (rate != 0) {
        m_lineRate = rate;
    }
}
