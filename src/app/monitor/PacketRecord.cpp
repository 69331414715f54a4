/*
 * Derives what a log row shows from a PacketRecord: its command code, its decoded fields, its time
 * and kind texts, and its full trace line. PacketRecordLine checks the forms in order: repeats
 * first, then transfer, then a single packet decoded from its bytes.
 */
#include "app/monitor/PacketRecord.h"

#include <cstdio>

#include "protocol/Bytes.h"
#include "protocol/ExchangeFolder.h"
#include "protocol/PacketFormat.h"

int PacketRecord::Command() const {
    if (transfer != nullptr) {
        return transfer->command;
    }
    // A packet too short to reach the end of the two-byte command field has no command, so -1 is
    // returned.
    if (bytes.size() < PKT_COMMAND + 2) {
        return -1;
    }
    return GetU16(bytes.data() + PKT_COMMAND);
}

PacketFields PacketRecord::Decode() const {
    return DecodePacket(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string RecordTimeText(uint32_t timeMs) {
    char text[24];
    // The value is right-aligned in eight places, so 12345 gives "   12345 ms".
    std::snprintf(text, sizeof(text), "%8u ms", static_cast<unsigned>(timeMs));
    return text;
}

std::string RecordKindText(const PacketRecord& record, const PacketFields& packet) {
    if (record.IsTransfer()) {
        return TRANSFER_KIND_NAME;
    }
    return PacketKindName(packet.kind) + PacketFateMark(record.fate);
}

std::string PacketRecordLine(const PacketRecord& record) {
    const std::string time = RecordTimeText(record.timeMs);
    if (record.IsRepeats()) {
        return time + " " + RepeatedExchangeText(record.repeats);
    }
    if (record.IsTransfer()) {
        return FormatTransferTrace(*record.transfer, time);
    }
    return FormatPacketTrace(record.Decode(), record.direction, time, record.fate);
}
