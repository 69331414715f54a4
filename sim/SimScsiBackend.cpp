/*
 * Plays the module's drive behind vendor SCSI requests, turning each request into a SimModule call
 * or a hand-out of queued answers. Issue logs every request, then applies the test knobs in a
 * fixed order (stuck, unplug countdown, reject status, missing buffer) before Serve checks the
 * command block and Dispatch picks a handler. Pushed packets fill two queues, responses and
 * response data, which later polls drain one packet at a time; a data packet goes out as a head
 * poll followed by a body read. All queue and knob state is guarded by m_mutex, held for the whole
 * of a request except a stuck one.
 */
#include "sim/SimScsiBackend.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"
#include "transport/UsbVendorCodes.h"

namespace {

ScsiOutcome Good(uint32_t transferred = 0) {
    return {true, SIM_SCSI_GOOD, transferred};
}

ScsiOutcome CheckCondition() {
    return {true, SIM_SCSI_CHECK_CONDITION, 0};
}

// Only the four sub-codes that carry host bytes are Out; Serve refuses any request whose direction
// disagrees with this.
ScsiDirection DirectionOf(uint8_t subCode) {
    switch (subCode) {
        case USB_SEND_COMMAND:
        case USB_SEND_DATA:
        case USB_WRITE_IMAGE:
        case USB_WRITE_FIRMWARE:
            return ScsiDirection::Out;
        default:
            return ScsiDirection::In;
    }
}

// Hands out up to `count` bytes of the packet, or filler of the packet's size when there is none.
ScsiOutcome HandOut(const uint8_t* bytes, size_t size, uint8_t* buffer, uint32_t count) {
    // Moves min(size, count) bytes: a 30-byte packet polled with count 64 moves 30, and with count
    // 10 moves 10. The rest of the packet is then lost, because callers have already removed it
    // from its queue.
    const auto moved = static_cast<uint32_t>(std::min<size_t>(size, count));
    if (moved == 0) {
        return Good();
    }
    if (bytes == nullptr) {
        std::memset(buffer, USB_FILLER, moved);
    } else {
        std::memcpy(buffer, bytes, moved);
    }
    return Good(moved);
}

// Rewrites the last two bytes as the checksum of every byte before them. Packets shorter than
// DATA_PACKET_OVERHEAD are left alone.
void FixChecksum(SimPacket& packet) {
    if (packet.size() >= DATA_PACKET_OVERHEAD) {
        const size_t at = packet.size() - 2;
        PutU16(packet.data() + at, PacketChecksum(packet.data(), at));
    }
}

}  // namespace

SimScsiBackend::SimScsiBackend(SimModule& module) : m_module(module) {
    m_module.SetRawBulk(true);
}

ScsiOutcome SimScsiBackend::Issue(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer,
                                  uint32_t count, uint32_t timeoutSeconds) {
    // Stuck takes and releases the lock itself, so the wait below holds no lock and other threads
    // can still issue requests or change knobs.
    if (Stuck(cdb[1])) {
        Log(cdb, direction, count, timeoutSeconds);
        // Ends only as a stuck request on a real drive does: at the link's stop, its cap or its time-out.
        const uint64_t timeoutMs = uint64_t{timeoutSeconds} * 1000;
        WaitReadable(-1, static_cast<uint32_t>(std::min<uint64_t>(timeoutMs, UINT32_MAX)), m_wait);
        return {};
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    LogLocked(cdb, direction, count, timeoutSeconds);

    // With UnplugAfter(2), the first two requests bring the counter from 2 to 0, and every later
    // one ends not completed. Rejected requests also use up the count, since this check comes
    // first.
    if (m_unplugScheduled) {
        if (m_requestsBeforeUnplug == 0) {
            return {};
        }
        --m_requestsBeforeUnplug;
    }
    if (m_rejectStatus != SIM_SCSI_GOOD) {
        return {true, m_rejectStatus, 0};
    }
    // A request that names bytes but gives no buffer ends not completed, not with CHECK CONDITION,
    // and the module never sees it.
    if (buffer == nullptr && count != 0) {
        return {};
    }
    return Serve(cdb, direction, buffer, count);
}

bool SimScsiBackend::Stuck(uint8_t subCode) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stuckSubCode == subCode;
}

void SimScsiBackend::Log(const uint8_t (&cdb)[6], ScsiDirection direction, uint32_t count,
                         uint32_t timeoutSeconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    LogLocked(cdb, direction, count, timeoutSeconds);
}

void SimScsiBackend::LogLocked(const uint8_t (&cdb)[6], ScsiDirection direction, uint32_t count,
                               uint32_t timeoutSeconds) {
    SimScsiRequest request;
    std::copy(std::begin(cdb), std::end(cdb), request.cdb.begin());
    request.direction = direction;
    request.count = count;
    request.timeoutSeconds = timeoutSeconds;
    m_requests.push_back(request);
    if (m_requests.size() > SIM_SCSI_LOG_SIZE) {
        m_requests.pop_front();
    }
}

void SimScsiBackend::SetStuck(int subCode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stuckSubCode = subCode;
}

ScsiOutcome SimScsiBackend::Serve(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer,
                                  uint32_t count) {
    const uint8_t subCode = cdb[1];
    if (cdb[0] != USB_VENDOR_OPCODE || subCode < USB_SEND_COMMAND || subCode > USB_WRITE_FIRMWARE ||
        direction != DirectionOf(subCode)) {
        return CheckCondition();
    }
    // Transfers to the module announce the low 16 bits of their size; transfers from it announce nothing.
    const uint16_t announced = GetU16(cdb + 4);
    // An Out request of 0x10020 bytes must announce 0x0020, while every In request must announce
    // 0.
    if (announced != (direction == ScsiDirection::Out ? static_cast<uint16_t>(count) : 0)) {
        return CheckCondition();
    }
    const uint32_t moved = Shortened(subCode, count);
    // A full-size transfer passes the handler's own status through unchanged.
    if (moved == count) {
        return Dispatch(cdb, buffer, count);
    }
    // The drive reports GOOD whatever the module made of the part that reached it.
    const ScsiOutcome outcome = Dispatch(cdb, buffer, moved);
    // When the module refuses the partial bytes, the count reported is the number that moved.
    return Good(outcome.status == SIM_SCSI_GOOD ? outcome.transferred : moved);
}

// After SetShortTransfer(0x11, 10, 1), the first 0x11 request moves all its bytes, and each later
// one with count 64 moves 10.
uint32_t SimScsiBackend::Shortened(uint8_t subCode, uint32_t count) {
    if (!m_shortTransfer || subCode != m_shortSubCode) {
        return count;
    }
    if (m_shortWholeLeft > 0) {
        --m_shortWholeLeft;
        return count;
    }
    return std::min(count, m_shortBytes);
}

ScsiOutcome SimScsiBackend::Dispatch(const uint8_t (&cdb)[6], uint8_t* buffer, uint32_t count) {
    const uint8_t subCode = cdb[1];
    switch (subCode) {
        case USB_SEND_COMMAND:
        case USB_SEND_DATA:
            return Push(buffer, count);
        case USB_RECEIVE_RESPONSE:
            return PollResponse(buffer, count);
        case USB_READ_DATA_BODY:
            return ReadDataBody(buffer, count);
        case USB_RECEIVE_DATA_HEAD:
            return PollDataHead(buffer, count);
        case USB_READ_IMAGE:
            return ReadRawImage(cdb[2], buffer, count);
        default:
            // Every other sub-code that passed Serve lands here; WriteRaw treats anything but
            // USB_WRITE_IMAGE as firmware.
            return WriteRaw(subCode, buffer, count);
    }
}

ScsiOutcome SimScsiBackend::Push(uint8_t* buffer, uint32_t count) {
    // The module handles the packet even when its answers are replaced below.
    std::vector<SimPacket> answers = m_module.HandlePacket(buffer, count);
    if (m_replaceNext) {
        answers = std::move(m_replacement);
        m_replacement.clear();
        m_replaceNext = false;
    }
    // A new packet from the host ends whatever was left of the last exchange.
    m_responses.clear();
    m_dataPackets.clear();
    m_haveCurrentData = false;
    // Only a command packet forgets the last raw image; command data packets keep it, so reads of
    // its other half still work.
    if (count >= 2 && GetU16(buffer) == PREFIX_COMMAND) {
        m_haveRawImage = false;
    }
    // Each push restarts the filler countdown for the first answer.
    m_fillerLeft = m_fillerPolls;
    for (SimPacket& answer : answers) {
        Enqueue(std::move(answer));
    }
    return Good(count);
}

void SimScsiBackend::Enqueue(SimPacket packet) {
    // Packets with the response-data prefix are served by head polls and body reads; all others by
    // response polls.
    if (packet.size() >= 2 && GetU16(packet.data()) == PREFIX_RESPONSE_DATA) {
        m_dataPackets.push_back(std::move(packet));
    } else {
        m_responses.push_back(std::move(packet));
    }
}

// Forever wins over the count. With SetFillerPolls(2), two polls get filler and the third gets the
// answer; handing out an answer resets the countdown.
bool SimScsiBackend::HoldBack() {
    if (m_fillerForever) {
        return true;
    }
    if (m_fillerLeft > 0) {
        --m_fillerLeft;
        return true;
    }
    return false;
}

ScsiOutcome SimScsiBackend::PollResponse(uint8_t* buffer, uint32_t count) {
    // A held-back poll and an empty queue look the same to the host: filler of a full packet's
    // size.
    if (HoldBack() || m_responses.empty()) {
        return HandOut(nullptr, FIXED_PACKET_SIZE, buffer, count);
    }
    SimPacket packet = std::move(m_responses.front());
    m_responses.pop_front();
    m_fillerLeft = m_fillerPolls;
    // The forced result applies only to fixed-size packets. The checksum is recomputed before
    // corruption, so a corrupted packet stays wrong.
    if (m_forcedResult >= 0 && packet.size() == FIXED_PACKET_SIZE) {
        PutU16(packet.data() + PKT_RESULT, static_cast<uint16_t>(m_forcedResult));
        FixChecksum(packet);
    }
    if (m_corruptChecksums && !packet.empty()) {
        packet.back() ^= 0xFF;
    }
    return HandOut(packet.data(), packet.size(), buffer, count);
}

ScsiOutcome SimScsiBackend::PollDataHead(uint8_t* buffer, uint32_t count) {
    if (HoldBack() || m_dataPackets.empty()) {
        return HandOut(nullptr, DATA_PACKET_HEAD_SIZE, buffer, count);
    }
    // The whole packet is kept for the body read, while only the head goes out now. Corruption
    // flips the last byte, which lies in the body when the packet is longer than its head.
    m_currentData = std::move(m_dataPackets.front());
    m_dataPackets.pop_front();
    m_haveCurrentData = true;
    m_fillerLeft = m_fillerPolls;
    if (m_corruptChecksums && !m_currentData.empty()) {
        m_currentData.back() ^= 0xFF;
    }
    return HandOut(m_currentData.data(), std::min<size_t>(m_currentData.size(), DATA_PACKET_HEAD_SIZE),
                   buffer, count);
}

ScsiOutcome SimScsiBackend::ReadDataBody(uint8_t* buffer, uint32_t count) {
    if (!m_haveCurrentData) {
        return CheckCondition();
    }
    // Each head allows one body read; a second read ends with CHECK CONDITION. A packet with no
    // body gives GOOD with zero bytes.
    m_haveCurrentData = false;
    if (m_currentData.size() <= DATA_PACKET_HEAD_SIZE) {
        return Good();
    }
    return HandOut(m_currentData.data() + DATA_PACKET_HEAD_SIZE, m_currentData.size() - DATA_PACKET_HEAD_SIZE,
                   buffer, count);
}

ScsiOutcome SimScsiBackend::ReadRawImage(uint8_t parameter, uint8_t* buffer, uint32_t count) {
    std::vector<uint8_t> fresh;
    size_t offset = 0;
    // A served image comes first, then a fresh image from the module, both from offset 0 whatever
    // byte 2 says. Only when neither is available does byte 2 pick a half of the last image.
    if (m_serveImage) {
        fresh = std::move(m_servedImage);
        m_servedImage.clear();
        m_serveImage = false;
        m_rawImage = std::move(fresh);
        m_haveRawImage = true;
    } else if (m_module.ReadRawImage(fresh)) {
        m_rawImage = std::move(fresh);
        m_haveRawImage = true;
    } else if (m_haveRawImage) {
        // The rest of the image announced last: byte 2 is the half.
        offset = static_cast<size_t>(parameter) * USB_IMAGE_HALF;
    } else {
        return CheckCondition();
    }
    // A half at or past the image's end, for example half 1 of an image no longer than
    // USB_IMAGE_HALF, ends with CHECK CONDITION.
    if (offset >= m_rawImage.size()) {
        return CheckCondition();
    }
    return HandOut(m_rawImage.data() + offset, m_rawImage.size() - offset, buffer, count);
}

ScsiOutcome SimScsiBackend::WriteRaw(uint8_t subCode, const uint8_t* buffer, uint32_t count) {
    const bool taken = subCode == USB_WRITE_IMAGE ? m_module.WriteRawImage(buffer, count)
                                                  : m_module.WriteRawFirmware(buffer, count);
    // The module's verdict decides the outcome; on success the whole count is reported.
    return taken ? Good(count) : CheckCondition();
}

void SimScsiBackend::SetShortTransfer(uint8_t subCode, uint32_t bytes, uint32_t wholeFirst) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shortTransfer = true;
    // Only one sub-code is shortened at a time; a new call replaces the earlier one and its
    // whole-first count.
    m_shortSubCode = subCode;
    m_shortBytes = bytes;
    m_shortWholeLeft = wholeFirst;
}

void SimScsiBackend::ClearShortTransfers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shortTransfer = false;
}

void SimScsiBackend::SetFillerPolls(uint32_t polls) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fillerPolls = polls;
    // The countdown is reset to the full count, so the very next poll already gets filler.
    m_fillerLeft = polls;
}

void SimScsiBackend::SetFillerForever(bool forever) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fillerForever = forever;
}

void SimScsiBackend::SetRejectStatus(uint8_t status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rejectStatus = status;
}

void SimScsiBackend::UnplugAfter(uint32_t requests) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unplugScheduled = true;
    m_requestsBeforeUnplug = requests;
}

void SimScsiBackend::SetCorruptChecksums(bool corrupt) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corruptChecksums = corrupt;
}

void SimScsiBackend::SetForcedResult(int32_t result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_forcedResult = result;
}

void SimScsiBackend::QueueAnswer(SimPacket packet) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The answer joins the current queues, but the next push clears them.
    Enqueue(std::move(packet));
}

void SimScsiBackend::ReplaceNextAnswers(std::vector<SimPacket> packets) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replacement = std::move(packets);
    // Consumed by the next Push, which then discards the module's own answers.
    m_replaceNext = true;
}

void SimScsiBackend::ServeRawImage(std::vector<uint8_t> pixels) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_servedImage = std::move(pixels);
    // Consumed by the next raw image read, which takes it before asking the module.
    m_serveImage = true;
}

std::vector<SimScsiRequest> SimScsiBackend::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copies the bounded log, so callers can read it while requests keep arriving.
    return {m_requests.begin(), m_requests.end()};
}

void SimScsiBackend::ClearRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}
