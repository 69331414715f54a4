#include "protocol/CapturePrivacy.h"

#include <algorithm>

#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/PacketFormat.h"

const char* const CAPTURE_PAYLOAD_LEFT_OUT = "payload left out";

namespace {

bool IsPrivateCommand(uint16_t command) {
    return command == CMD_UP_TEMPLATE || command == CMD_DOWN_TEMPLATE || command == CMD_UP_IMAGE ||
           command == CMD_DOWN_IMAGE;
}

bool IsImageCommand(uint16_t command) {
    return command == CMD_UP_IMAGE || command == CMD_DOWN_IMAGE;
}

// Bytes in front of a data packet's payload: the head, and a response's result code.
size_t PayloadOffset(const std::vector<uint8_t>& bytes) {
    return static_cast<size_t>(PKT_DATA) +
           (GetU16(bytes.data() + PKT_PREFIX) == PREFIX_RESPONSE_DATA ? 2 : 0);
}

// A data packet (either way) with a payload between its head and its checksum; a response data packet
// that carries its result code alone (the answer to DownTemplate's data) has none.
bool HasDataPayload(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < static_cast<size_t>(DATA_PACKET_OVERHEAD)) {
        return false;
    }
    const uint16_t prefix = GetU16(bytes.data() + PKT_PREFIX);
    return (prefix == PREFIX_COMMAND_DATA || prefix == PREFIX_RESPONSE_DATA) &&
           bytes.size() > PayloadOffset(bytes) + 2;
}

// The checksum loses what the zeroed bytes added to it, so that a packet that arrived sound stays sound and
// one that arrived damaged stays damaged by as much.
void ZeroPacketPayload(std::vector<uint8_t>& bytes) {
    const size_t checksumAt = bytes.size() - 2;
    // A response's result code tells how the command went, not what it carried.
    const size_t from = PayloadOffset(bytes);
    const uint16_t removed = PacketChecksum(bytes.data() + from, checksumAt - from);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(checksumAt), 0);
    PutU16(bytes.data() + checksumAt, static_cast<uint16_t>(GetU16(bytes.data() + checksumAt) - removed));
}

void MarkLeftOut(CaptureRecord& record) {
    record.flags |= CAPTURE_FLAG_PAYLOAD_LEFT_OUT;
    record.comment =
        record.comment.empty() ? CAPTURE_PAYLOAD_LEFT_OUT : record.comment + "; " + CAPTURE_PAYLOAD_LEFT_OUT;
}

}  // namespace

bool HoldsPrivatePayload(const CaptureRecord& record) {
    if (record.kind == CaptureRecordKind::RawTransfer) {
        return IsImageCommand(record.rawCommand);
    }
    return record.kind == CaptureRecordKind::Packet && HasDataPayload(record.bytes) &&
           IsPrivateCommand(GetU16(record.bytes.data() + PKT_COMMAND));
}

bool LeaveOutPayload(CaptureRecord& record) {
    if (!HoldsPrivatePayload(record)) {
        return false;
    }
    if (record.kind == CaptureRecordKind::RawTransfer) {
        std::fill(record.bytes.begin(), record.bytes.end(), 0);
    } else {
        ZeroPacketPayload(record.bytes);
    }
    MarkLeftOut(record);
    return true;
}
