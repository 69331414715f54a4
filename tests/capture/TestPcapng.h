#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A small pcapng writer of the tests' own, written from docs/capture-format.md alone, so that the dissector
// is checked against the file the format describes rather than against the program's writer.

enum class TestDirection { None, Inbound, Outbound };

struct TestRecord {
    uint32_t interfaceId = 0;
    uint64_t timeUs = 0;  // since 1970-01-01 UTC
    TestDirection direction = TestDirection::None;
    uint8_t kind = 0;  // 0 packet, 1 raw transfer, 2 event
    uint8_t transport = 0;
    uint8_t flags = 0;
    uint16_t rawCommand = 0;
    uint16_t event = 0;
    std::vector<uint8_t> bytes;
    std::string comment;  // empty for none
};

// A section header, one interface block of link type 147 per name, then one enhanced packet block per
// record.
std::vector<uint8_t> TestPcapng(const std::vector<std::string>& interfaceNames,
                                const std::vector<TestRecord>& records);
