/*
 * Holds the line faults a test switches on and applies them, one outgoing packet at a time, under
 * one mutex. Setters turn "k packets from now" into a target number, the current sent count plus
 * k. Next raises that count for each packet it lets through and compares it with the targets. A
 * late answer passes through three stages: TakeAnswerDelay turns a pending m_lateMs into
 * m_lateHeld, Next turns that into m_lateGoing at the next packet sent, and LateAnswerSent clears
 * both.
 */
#include "sim/SimFaults.h"

#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"

namespace {

// Writes the checksum again over every byte before the last two, so a readdressed packet still
// passes the checksum test; anything shorter than a data packet's overhead is left unchanged.
void Readdress(SimPacket& packet, uint8_t hostId) {
    if (packet.size() < DATA_PACKET_OVERHEAD) {
        return;
    }
    packet[PKT_DST_ID] = hostId;
    const size_t checksumAt = packet.size() - 2;
    PutU16(&packet[checksumAt], PacketChecksum(packet.data(), checksumAt));
}

}  // namespace

void SimFaults::DropByte(uint32_t packet, size_t offset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Next numbers packets from 1 after its increment, so the target m_sent + k is hit by the k-th
    // packet from now; for example, with 5 sent and k = 2, packet 7 loses the byte.
    m_dropAt = m_sent + packet;
    m_dropOffset = offset;
}

void SimFaults::CorruptByte(uint32_t packet, size_t offset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corruptAt = m_sent + packet;
    m_corruptOffset = offset;
}

void SimFaults::SetDelay(uint32_t milliseconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayMs = milliseconds;
}

void SimFaults::AnswerLate(uint32_t milliseconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lateMs = milliseconds;
}

SimFaults::LateState SimFaults::LateAnswerState() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lateMs > 0 || m_lateHeld) {
        return LateState::Held;
    }
    return m_lateGoing ? LateState::Going : LateState::None;
}

void SimFaults::AddressAnswersTo(uint8_t hostId, int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_addressTo = hostId;
    m_addressCount = count;
}

void SimFaults::PrecedeAnswersWithForeign(uint8_t hostId, int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_foreignTo = hostId;
    m_foreignCount = count;
}

void SimFaults::StallAfter(uint32_t packets) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // With k = 0 the target equals the current count, which no later packet can reach, so the
    // stall starts at once through m_stalled instead.
    m_stallAt = m_sent + packets;
    m_stalled = packets == 0;
}

void SimFaults::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void SimFaults::HangUpAfter(uint32_t packets) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hangUpAt = m_sent + packets;
    // As with StallAfter, k = 0 cannot be matched by a packet number, so m_hangUpNow carries the
    // immediate hang-up.
    m_hangUpNow = packets == 0;
}

void SimFaults::ClearFaults() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero is the off value for every packet target because Next numbers packets from 1; the
    // late-answer flags are kept, so an answer already taken still goes out.
    m_dropAt = m_corruptAt = m_stallAt = m_hangUpAt = 0;
    m_delayMs = m_lateMs = 0;
    m_addressCount = m_foreignCount = 0;
    m_stalled = m_silent = m_hangUpNow = false;
}

bool SimFaults::IsFrozen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_silent || m_stalled || m_hangUpNow;
}

uint32_t SimFaults::TakeAnswerDelay(bool& late) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A late time replaces the ordinary delay rather than adding to it, and it is taken only once.
    late = m_lateMs > 0;
    if (!late) {
        return m_delayMs;
    }
    const uint32_t lateMs = m_lateMs;
    m_lateMs = 0;
    m_lateHeld = true;
    return lateMs;
}

void SimFaults::LateAnswerSent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lateHeld = m_lateGoing = false;
}

bool SimFaults::HangUpDue() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hangUpNow;
}

SimFaults::Outgoing SimFaults::Next(SimPacket& packet) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Outgoing out;
    // A frozen module neither sends nor counts the packet, so targets set earlier still wait for
    // packets actually sent.
    if (m_silent || m_stalled) {
        out.send = false;
        return out;
    }
    const uint64_t number = ++m_sent;
    if (m_lateHeld) {
        m_lateHeld = false;
        m_lateGoing = true;
    }
    if (m_addressCount != 0) {
        Readdress(packet, m_addressTo);
        // A negative count never runs down, which keeps the fault on for every packet.
        m_addressCount -= m_addressCount > 0 ? 1 : 0;
    }
    if (m_foreignCount != 0) {
        out.foreign = packet;
        Readdress(out.foreign, m_foreignTo);
        m_foreignCount -= m_foreignCount > 0 ? 1 : 0;
    }
    if (number == m_dropAt && !packet.empty()) {
        const size_t at = m_dropOffset < packet.size() ? m_dropOffset : packet.size() - 1;
        packet.erase(packet.begin() + static_cast<long>(at));
    }
    if (number == m_corruptAt && !packet.empty()) {
        const size_t at = m_corruptOffset < packet.size() ? m_corruptOffset : packet.size() - 1;
        packet[at] = static_cast<uint8_t>(~packet[at]);
    }
    // The stalling packet itself still goes out; the check at the top holds back the ones after
    // it.
    if (number == m_stallAt) {
        m_stalled = true;
    }
    out.hangUpAfter = number == m_hangUpAt;
    return out;
}
