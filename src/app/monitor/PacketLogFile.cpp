/*
 * Writes the packet log to a file as trace text, CSV or pcapng. SavePacketLog pulls records one by
 * one from the caller's `next` function and turns each into a line or a capture block. It gathers
 * the output in pieces of 64 KiB before each write to an AtomicFileWriter, and the file is
 * replaced only when Commit is reached. Transfer and repeat rows have no pcapng form and are
 * skipped there; in CSV and text they get lines of their own.
 */
#include "app/monitor/PacketLogFile.h"

#include "platform/RegularFile.h"
#include "protocol/CapturePrivacy.h"
#include "protocol/CaptureWriter.h"
#include "protocol/ExchangeFolder.h"
#include "protocol/PacketFormat.h"
#include "protocol/PacketTrace.h"

namespace {

// Bytes gathered before each write to the file.
constexpr size_t WRITE_PIECE = 64 * 1024;

// Fields are escaped here and joined with commas, and the line ends in CRLF: {"a","b,c"} gives
// a,"b,c" then \r\n.
std::string JoinFields(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& field : fields) {
        if (!line.empty()) {
            line += ',';
        }
        line += CsvField(field);
    }
    return line + "\r\n";
}

// A blank field when the packet lacks that part, so a missing head reads empty rather than 0.
std::string OptionalNumber(bool present, long long value) {
    return present ? std::to_string(value) : std::string();
}

}  // namespace

// The apostrophe goes in before the quoting test, so "=1,2" becomes "'=1,2" in quotes; an inner
// quote is doubled, a"b giving "a""b".
std::string CsvField(const std::string& text) {
    std::string field = text;
    if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@' ||
                           field[0] == '\t' || field[0] == '\r')) {
        field.insert(field.begin(), '\'');
    }
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string PacketLogCsvHeader() {
    return JoinFields({"time_ms", "direction", "kind", "command", "code", "src", "dst", "length", "result",
                       "result_text", "checksum", "bytes"});
}

std::string PacketLogCsvLine(const PacketRecord& record) {
    const std::string time = std::to_string(record.timeMs);
    if (record.IsRepeats()) {
        // The count of the folded repeats goes in the length's place, the words in the bytes'.
        return JoinFields({time, "", "repeated", "", "", "", "", std::to_string(record.repeats), "", "", "",
                           RepeatedExchangeText(record.repeats)});
    }
    const std::string direction = record.direction == PacketDirection::Sent ? "TX" : "RX";
    // A transfer row takes its command and result from its summary, has no ids or checksum, and
    // puts its figures in the bytes column.
    if (const TransferSummary* transfer = record.transfer.get()) {
        return JoinFields(
            {time, direction, TRANSFER_KIND_NAME, transfer->commandName ? transfer->commandName : "?",
             std::to_string(transfer->command), "", "", std::to_string(transfer->movedBytes),
             std::to_string(transfer->result), transfer->resultText, "", TransferFigures(*transfer)});
    }
    const PacketFields packet = record.Decode();
    const bool head = packet.hasHead;
    // The checksum column is blank for a packet shorter than DATA_PACKET_OVERHEAD.
    return JoinFields({time, direction, RecordKindText(record, packet),
                       head ? (packet.commandName ? packet.commandName : "?") : "",
                       OptionalNumber(head, packet.command), OptionalNumber(head, packet.srcId),
                       OptionalNumber(head, packet.dstId), OptionalNumber(head, packet.length),
                       OptionalNumber(packet.hasResult, packet.result),
                       packet.hasResult ? packet.resultText : "",
                       packet.size >= DATA_PACKET_OVERHEAD ? (packet.checksumOk ? "ok" : "bad") : "",
                       SpacedHex(record.bytes.data(), record.bytes.size())});
}

bool PacketLogCaptureRecord(const PacketRecord& record, bool leaveOut, std::vector<uint8_t>& block,
                            uint32_t interfaceId, bool usb) {
    // Returns false without touching block, so the caller must skip the record rather than write
    // the previous block again.
    if (record.IsTransfer() || record.IsRepeats()) {
        return false;
    }
    CaptureRecord captured;
    captured.interfaceId = interfaceId;
    captured.transport = usb ? CaptureTransport::Usb : CaptureTransport::Serial;
    captured.timeUs = record.timeUs;
    captured.inbound = record.direction == PacketDirection::Received;
    captured.bytes = record.bytes;
    captured.comment = PacketFateText(record.fate);
    // Payloads are taken out of the copy before the block is built; the record itself keeps its
    // bytes.
    if (leaveOut) {
        LeaveOutPayload(captured);
    }
    block = PcapngPacketBlock(captured);
    return true;
}

namespace {

bool SaveCapture(AtomicFileWriter& file, bool leaveOut, const std::function<const PacketRecord*()>& next,
                 std::vector<PacketLogLink> links) {
    // A capture needs at least one interface, so without links the default one is used and every
    // record goes on interface 0.
    if (links.empty()) {
        links.push_back({PACKET_LOG_CAPTURE_INTERFACE, false});
    }
    // The section header and then the interface blocks, in link order, must come before any packet
    // block; a packet's interface id is its link's index here.
    std::vector<uint8_t> piece = PcapngSectionHeader(CaptureApplicationName());
    for (const PacketLogLink& link : links) {
        const std::vector<uint8_t> interface = PcapngInterfaceBlock(link.interface);
        piece.insert(piece.end(), interface.begin(), interface.end());
    }
    std::vector<uint8_t> block;
    while (const PacketRecord* record = next()) {
        // A record of a connection the log was not told of goes with the first.
        const uint32_t link = record->link < links.size() ? record->link : 0;
        if (!PacketLogCaptureRecord(*record, leaveOut, block, link, links[link].usb)) {
            continue;
        }
        piece.insert(piece.end(), block.begin(), block.end());
        // A failed write returns at once without Commit, so the target file is not replaced.
        if (piece.size() >= WRITE_PIECE) {
            if (!file.Write(piece.data(), piece.size())) {
                return false;
            }
            piece.clear();
        }
    }
    // The last piece, possibly empty, is written, then Commit puts the file in place; both must
    // succeed.
    return file.Write(piece.data(), piece.size()) && file.Commit();
}

}  // namespace

const CaptureInterface PACKET_LOG_CAPTURE_INTERFACE = {"packet monitor",
                                                       "whorlix packets the packet monitor kept", 0};

bool SavePacketLog(const char* pszPath, PacketLogFormat format,
                   const std::function<const PacketRecord*()>& next,
                   const std::vector<PacketLogLink>& links) {
    AtomicFileWriter file;
    // A path that cannot be opened fails before any record is taken from next.
    if (!file.Begin(pszPath)) {
        return false;
    }
    if (format == PacketLogFormat::Pcapng || format == PacketLogFormat::PcapngPrivate) {
        return SaveCapture(file, format == PacketLogFormat::PcapngPrivate, next, links);
    }
    // Text has no header; CSV lines carry their own CRLF, while text lines get "\n".
    std::string piece = format == PacketLogFormat::Csv ? PacketLogCsvHeader() : std::string();
    while (const PacketRecord* record = next()) {
        piece +=
            format == PacketLogFormat::Csv ? PacketLogCsvLine(*record) : PacketRecordLine(*record) + "\n";
        if (piece.size() >= WRITE_PIECE) {
            if (!file.Write(piece.data(), piece.size())) {
                return false;
            }
            piece.clear();
        }
    }
    return file.Write(piece.data(), piece.size()) && file.Commit();
}
