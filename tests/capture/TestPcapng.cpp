/*
 * Builds a pcapng capture in memory for the tests, little-endian throughout: one section header
 * block, one interface description block per name, then one enhanced packet block per record. Each
 * block body is assembled by its own builder and then wrapped by Block, which adds the type and
 * the total length at both ends. Option and PadTo4 measure alignment from the start of the body
 * vector, so every option and every padded packet payload lands on a 4-byte boundary within its
 * block.
 */
#include "capture/TestPcapng.h"

namespace {

constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescription = 1;
constexpr uint32_t kEnhancedPacket = 6;
constexpr uint16_t kLinkTypeUser0 = 147;

// Low byte first: 0x1234 is pushed as 0x34 then 0x12.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, static_cast<uint16_t>(value));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

// Pads relative to the vector's own start, which is why each block body is built in a fresh
// vector: a 17-byte body gets 3 zero bytes.
void PadTo4(std::vector<uint8_t>& out) {
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// The length field holds the unpadded value size, while the padding follows it: code 2 with "abc"
// takes 4 + 3 + 1 = 8 bytes.
void Option(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& value) {
    Put16(out, code);
    Put16(out, static_cast<uint16_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    PadTo4(out);
}

void Option(std::vector<uint8_t>& out, uint16_t code, const std::string& value) {
    Option(out, code, std::vector<uint8_t>(value.begin(), value.end()));
}

void EndOfOptions(std::vector<uint8_t>& out) {
    Put32(out, 0);
}

// Type, total length, body, total length again.
void Block(std::vector<uint8_t>& out, uint32_t type, const std::vector<uint8_t>& body) {
    // The 12 bytes are the type and the two length words; bodies are already padded, so the total
    // stays a multiple of 4.
    const auto total = static_cast<uint32_t>(12 + body.size());
    Put32(out, type);
    Put32(out, total);
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, total);
}

std::vector<uint8_t> SectionHeader() {
    std::vector<uint8_t> body;
    // The pcapng byte-order magic, then major version 1 and minor version 0.
    Put32(body, 0x1A2B3C4D);
    Put16(body, 1);
    Put16(body, 0);
    Put32(body, 0xFFFFFFFF);  // section length -1: not given
    Put32(body, 0xFFFFFFFF);
    // Option 4 with a 13-byte string takes 17 bytes, padded to 20, so this body comes to 16 + 20 +
    // 4 = 40 bytes and its block to 52.
    Option(body, 4, std::string("Whorlix tests"));
    EndOfOptions(body);
    return body;
}

std::vector<uint8_t> InterfaceDescription(const std::string& name) {
    std::vector<uint8_t> body;
    // Link type, a reserved zero field, then the snap length.
    Put16(body, kLinkTypeUser0);
    Put16(body, 0);
    Put32(body, 0);  // no snap length
    Option(body, 2, name);
    Option(body, 3, "whorlix test link " + name);
    Option(body, 9, std::vector<uint8_t>{6});  // microseconds
    EndOfOptions(body);
    return body;
}

std::vector<uint8_t> EnhancedPacket(const TestRecord& record) {
    // The payload the dissector reads: kind, transport, flags and a zero byte, then rawCommand and
    // event as little-endian 16-bit values, then the record's bytes, so its length is always 8
    // plus bytes.size().
    std::vector<uint8_t> data = {record.kind, record.transport, record.flags, 0};
    Put16(data, record.rawCommand);
    Put16(data, record.event);
    data.insert(data.end(), record.bytes.begin(), record.bytes.end());

    std::vector<uint8_t> body;
    Put32(body, record.interfaceId);
    // The 64-bit microsecond count is split high word first: 0x100000002 is written as 1, then 2.
    Put32(body, static_cast<uint32_t>(record.timeUs >> 32));
    Put32(body, static_cast<uint32_t>(record.timeUs));
    // Captured and original lengths are both the payload size: no record is truncated.
    Put32(body, static_cast<uint32_t>(data.size()));
    Put32(body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    // Pads the payload before any option follows: a 3-byte bytes field gives 20 + 11 = 31 body
    // bytes, padded to 32.
    PadTo4(body);
    if (record.direction != TestDirection::None) {
        std::vector<uint8_t> flags;
        // Direction goes into option 2 as a 32-bit value, 1 for inbound and 2 for outbound; None
        // writes no option at all.
        Put32(flags, record.direction == TestDirection::Inbound ? 1 : 2);
        Option(body, 2, flags);
    }
    if (!record.comment.empty()) {
        Option(body, 1, record.comment);
    }
    EndOfOptions(body);
    return body;
}

}  // namespace

std::vector<uint8_t> TestPcapng(const std::vector<std::string>& interfaceNames,
                                const std::vector<TestRecord>& records) {
    std::vector<uint8_t> file;
    Block(file, kSectionHeader, SectionHeader());
    for (const std::string& name : interfaceNames) {
        Block(file, kInterfaceDescription, InterfaceDescription(name));
    }
    for (const TestRecord& record : records) {
        Block(file, kEnhancedPacket, EnhancedPacket(record));
    }
    return file;
}
