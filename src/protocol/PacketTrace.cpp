/*
 * Takes raw packet bytes apart into fields and formats them as one trace line, and formats bulk
 * transfers as summary lines. DecodePacket fills a PacketFields piece by piece, setting each part
 * only when the size covers the bytes it reads, so a short or garbled packet still yields what can
 * be shown. FormatPacketTrace writes those fields after the caller's time and ends with the fate
 * mark. SummariseTransfer turns a BulkTransferNote into a TransferSummary, which
 * FormatTransferTrace spells in the same columns.
 */
#include "protocol/PacketTrace.h"

#include <cstdio>

#include "protocol/Bytes.h"
#include "protocol/CommandNames.h"
#include "protocol/PacketFormat.h"
#include "protocol/ResultText.h"

namespace {

// Any prefix other than the four, a garbled one included, becomes Unknown, so the trace still
// prints a line for it.
PacketKind KindOf(uint16_t prefix) {
    switch (prefix) {
        case PREFIX_COMMAND:
            return PacketKind::Command;
        case PREFIX_RESPONSE:
            return PacketKind::Response;
        case PREFIX_COMMAND_DATA:
            return PacketKind::CommandData;
        case PREFIX_RESPONSE_DATA:
            return PacketKind::ResponseData;
        default:
            return PacketKind::Unknown;
    }
}

// A 100-byte packet shows its first 64 bytes and the ellipsis; a 26-byte one shows all 26 with no
// ellipsis.
std::string HexOf(const uint8_t* bytes, int32_t size) {
    const int32_t shown = size < TRACE_HEX_BYTES ? size : TRACE_HEX_BYTES;
    std::string hex = SpacedHex(bytes, static_cast<size_t>(shown));
    if (size > shown) {
        hex += " \xE2\x80\xA6";  // …
    }
    return hex;
}

}  // namespace

// Each byte's high and low nibbles index the digit table; three characters a byte covers the
// string, the last byte needing one less.
std::string SpacedHex(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            hex += ' ';
        }
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

// A null pointer or a negative size gives the defaults with size 0: no hex, kind Unknown.
PacketFields DecodePacket(const uint8_t* pbyPacket, int32_t nSize) {
    PacketFields packet;
    packet.size = pbyPacket == nullptr || nSize < 0 ? 0 : nSize;
    if (packet.size == 0) {
        return packet;
    }
    packet.hex = HexOf(pbyPacket, packet.size);
    if (packet.size >= 2) {
        packet.kind = KindOf(GetU16(pbyPacket + PKT_PREFIX));
    }
    // The head fields need all 8 head bytes; a 5-byte fragment gets only kind and hex, and the
    // trace calls it too short.
    if (packet.size >= PKT_DATA) {
        packet.hasHead = true;
        packet.srcId = pbyPacket[PKT_SRC_ID];
        packet.dstId = pbyPacket[PKT_DST_ID];
        packet.command = GetU16(pbyPacket + PKT_COMMAND);
        packet.commandName = CommandName(packet.command);
        packet.length = GetU16(pbyPacket + PKT_LENGTH);
    }
    // Only answers have a result code at bytes 8 and 9, so a command packet never gets one,
    // however long.
    const bool answer = packet.kind == PacketKind::Response || packet.kind == PacketKind::ResponseData;
    if (answer && packet.size >= PKT_RESULT + 2) {
        packet.hasResult = true;
        packet.result = GetU16(pbyPacket + PKT_RESULT);
        packet.resultText = GetResultText(packet.result);
    }
    // The last two bytes are compared with the sum of all before them: a 26-byte response sums
    // bytes 0 to 23 against bytes 24 and 25. Below DATA_PACKET_OVERHEAD checksumOk stays false,
    // and the trace does not call that bad.
    if (packet.size >= DATA_PACKET_OVERHEAD) {
        const auto summed = static_cast<size_t>(packet.size - 2);
        packet.checksumOk = PacketChecksum(pbyPacket, summed) == GetU16(pbyPacket + summed);
    }
    return packet;
}

const char* PacketKindName(PacketKind kind) {
    switch (kind) {
        case PacketKind::Command:
            return "command";
        case PacketKind::Response:
            return "response";
        case PacketKind::CommandData:
            return "command data";
        case PacketKind::ResponseData:
            return "response data";
        case PacketKind::Unknown:
            break;
    }
    return "unknown";
}

std::string PacketFateText(PacketFate fate) {
    switch (fate) {
        case PacketFate::Taken:
            return {};
        case PacketFate::Stale:
            return "passed over: answer to another command";
        case PacketFate::Foreign:
            return "passed over: addressed to another host";
    }
    return {};
}

std::string PacketFateMark(PacketFate fate) {
    const std::string text = PacketFateText(fate);
    return text.empty() ? text : " (" + text + ")";
}

// %-13s pads the kind to the 13 characters of "response data", so the fields after it line up for
// every kind.
std::string FormatPacketTrace(const PacketFields& packet, PacketDirection direction, const std::string& time,
                              PacketFate fate) {
    char head[160];
    std::snprintf(head, sizeof(head), "%s %s %-13s", time.c_str(),
                  direction == PacketDirection::Sent ? "TX" : "RX", PacketKindName(packet.kind));
    std::string line = head;
    if (packet.hasHead) {
        char fields[128];
        std::snprintf(fields, sizeof(fields), " %s (0x%02X) %u->%u len %u",
                      packet.commandName != nullptr ? packet.commandName : "?", packet.command,
                      static_cast<unsigned>(packet.srcId), static_cast<unsigned>(packet.dstId),
                      static_cast<unsigned>(packet.length));
        line += fields;
    } else {
        line += " (" + std::to_string(packet.size) + " bytes, too short for a packet)";
    }
    if (packet.hasResult) {
        line += " result " + std::to_string(packet.result) + " \"" + packet.resultText + "\"";
    }
    if (packet.size >= DATA_PACKET_OVERHEAD && !packet.checksumOk) {
        line += " BAD CHECKSUM";
    }
    line += "  " + packet.hex + PacketFateMark(fate);
    return line;
}

const char* const TRANSFER_KIND_NAME = "transfer";

// Only the duration changes on the way: a value above UINT32_MAX becomes UINT32_MAX.
TransferSummary SummariseTransfer(const BulkTransferNote& note, uint64_t durationMs) {
    TransferSummary transfer;
    transfer.command = note.command;
    transfer.commandName = CommandName(note.command);
    transfer.toModule = note.toModule;
    transfer.usb = note.usb;
    transfer.totalBytes = note.totalBytes;
    transfer.movedBytes = note.movedBytes;
    transfer.chunks = note.chunks;
    transfer.durationMs = durationMs > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(durationMs);
    transfer.result = note.result;
    transfer.resultText = GetResultText(note.result);
    return transfer;
}

// 0 ms gives "-" and no division by zero; 64372 bytes in 812 ms gives 79.3.
std::string ThroughputText(uint64_t bytes, uint32_t durationMs) {
    if (durationMs == 0) {
        return "-";
    }
    char text[48];
    // Bytes per millisecond are kilobytes per second.
    std::snprintf(text, sizeof(text), "%.1f kB/s", static_cast<double>(bytes) / durationMs);
    return text;
}

// "of total" appears only when moved and total differ, as when a transfer broke off.
std::string TransferFigures(const TransferSummary& transfer) {
    std::string text = std::to_string(transfer.movedBytes);
    if (transfer.movedBytes != transfer.totalBytes) {
        text += " of " + std::to_string(transfer.totalBytes);
    }
    text += " bytes in " + std::to_string(transfer.chunks) + (transfer.usb ? " raw transfers" : " chunks");
    text += ", " + std::to_string(transfer.durationMs) + " ms, " +
            ThroughputText(transfer.movedBytes, transfer.durationMs);
    return text;
}

// Same time, direction and padded kind columns as FormatPacketTrace, with "transfer" as the kind.
std::string FormatTransferTrace(const TransferSummary& transfer, const std::string& time) {
    char head[200];
    std::snprintf(head, sizeof(head), "%s %s %-13s %s (0x%02X) ", time.c_str(),
                  transfer.toModule ? "TX" : "RX", TRANSFER_KIND_NAME,
                  transfer.commandName != nullptr ? transfer.commandName : "?", transfer.command);
    return head + TransferFigures(transfer) + " result " + std::to_string(transfer.result) + " \"" +
           transfer.resultText + "\"";
}
