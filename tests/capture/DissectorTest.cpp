// The Wireshark dissector (packaging/wireshark/whorlix.lua), run by tshark on captures the tests write:
// every field of a table of records, a damaged checksum, display filters, command/response pairing, and the
// names it gives beside the tool's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/TestPcapng.h"
#include "capture/Tshark.h"
#include "operations/Params.h"
#include "protocol/Bytes.h"
#include "protocol/CommandNames.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/ResultText.h"
#include "support/ModuleBytes.h"

namespace {

using Fields = std::map<std::string, std::string>;

// Endpoint ids given to the framing; Head expects src_id "0" and dst_id "1" for host packets and
// the reverse for module packets, matching these two values.
constexpr uint8_t kHost = 0;
constexpr uint8_t kModule = 1;
// Interfaces of the captures: a serial line, a module's USB drive, another serial line.
constexpr uint32_t kSerial = 0;
constexpr uint32_t kUsb = 1;
// Used only by the pairing test, as a second serial link whose responses must pair apart from
// kSerial's.
constexpr uint32_t kOtherSerial = 2;
// Indexed by interface id, so the order must stay kSerial, kUsb, kOtherSerial; TestPcapng receives
// this list with every capture.
const std::vector<std::string> kInterfaces = {"/dev/ttyUSB0", "/dev/sg2", "/dev/ttyUSB1"};
// Base time added to every record's offset in Packet, so the table's times are offsets in
// microseconds and each expected whorlix.time is a difference in milliseconds: frame 5 at 22500
// minus frame 3 at 10000 is 12500 us, shown as "12.5".
constexpr uint64_t kStartUs = 1'700'000'000'000'000;
const char* const kArrow = "\xE2\x86\x92";  // →
const char* const kTimes = "\xC3\x97";      // ×

// Writes each value as two bytes, low byte first, keeping only the low 16 bits: {1, 1700} gives 01
// 00 a4 06.
std::vector<uint8_t> U16s(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    return bytes;
}

// Takes head by value and appends tail to that copy; the table uses it to put a two-byte buffer
// number before a template.
std::vector<uint8_t> Cat(std::vector<uint8_t> head, const std::vector<uint8_t>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Packets from the host, framed by the tool's own packet layer.
std::vector<uint8_t> Framed(bool data, uint16_t command, const std::vector<uint8_t>& payload) {
    // A new LinkState for each packet, so nothing from an earlier packet's framing carries into
    // this one; the framed bytes are read back from its buffer below.
    auto link = std::make_unique<LinkState>();
    const auto length = static_cast<uint16_t>(payload.size());
    // The flag picks the framing, which decides the prefix Head expects: 0xa55a for command data,
    // 0xaa55 for a command.
    const bool made = data ? MakeDataPacket(*link, command, kHost, kModule, payload.data(), length)
                           : MakeCommandPacket(*link, command, kHost, kModule, payload.data(), length);
    // EXPECT rather than ASSERT because gtest's ASSERT macros cannot return from a function that
    // returns a value; on failure the test is marked failed and whatever bytes the buffer holds
    // are still returned.
    EXPECT_TRUE(made);
    return {link->m_packetBuffer, link->m_packetBuffer + link->m_packetLength};
}

std::vector<uint8_t> Command(uint16_t command, const std::vector<uint8_t>& payload = {}) {
    return Framed(false, command, payload);
}

std::vector<uint8_t> CommandData(uint16_t command, const std::vector<uint8_t>& payload) {
    return Framed(true, command, payload);
}

// Packets from the module, framed as the tests' module framing does.
std::vector<uint8_t> Response(uint16_t command, uint16_t result, const std::vector<uint8_t>& values = {},
                              uint8_t destination = kHost) {
    // destination defaults to the host; frame 14 passes 5 to build an answer addressed to another
    // host, which the table expects to be passed over.
    return ResponseBytes(command, kModule, destination, result, values);
}

std::vector<uint8_t> ResponseData(uint16_t command, uint16_t result,
                                  const std::vector<uint8_t>& values = {}) {
    // Response data always goes to the host, unlike Response.
    return ResponseDataBytes(command, kModule, kHost, result, values);
}

// Builds one capture record: the offset is added to kStartUs, and kind keeps its default, so
// callers change kind afterwards for the raw transfer (1) and the event (2).
TestRecord Packet(uint32_t interfaceId, uint64_t us, TestDirection direction, std::vector<uint8_t> bytes,
                  const std::string& comment = {}) {
    TestRecord record;
    record.interfaceId = interfaceId;
    record.timeUs = kStartUs + us;
    record.direction = direction;
    // The transport follows the interface: 1 for kUsb, 0 for both serial lines, as Head expects.
    record.transport = static_cast<uint8_t>(interfaceId == kUsb ? 1 : 0);
    record.bytes = std::move(bytes);
    record.comment = comment;
    return record;
}

TestRecord Out(uint32_t interfaceId, uint64_t us, std::vector<uint8_t> bytes) {
    return Packet(interfaceId, us, TestDirection::Outbound, std::move(bytes));
}

TestRecord In(uint32_t interfaceId, uint64_t us, std::vector<uint8_t> bytes,
              const std::string& comment = {}) {
    return Packet(interfaceId, us, TestDirection::Inbound, std::move(bytes), comment);
}

// Lowercase hex, two digits per byte, no separators, which is how the table writes its expected
// byte fields such as whorlix.template and whorlix.raw.data; digits holds two characters and the
// terminator.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string hex;
    char digits[3];
    for (uint8_t byte : bytes) {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        hex += digits;
    }
    return hex;
}

// Four hex digits after "0x", so a command code of 0x48 becomes "0x0048"; text has room for those
// six characters and the terminator.
std::string Hex16(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%04x", value);
    return text;
}

// Merges two expectations; on a name in both, the right side wins, which is how rows override
// Head's defaults, such as dst_id "5" in frame 14, checksum.status "0" in frame 25 and
// payload_left_out "1" in frame 21.
Fields operator+(Fields fields, const Fields& more) {
    for (const auto& [name, value] : more) {
        fields[name] = value;
    }
    return fields;
}

// What every well-formed packet shows: the record header, the packet's head, a right checksum, the Info
// column.
Fields Head(uint32_t interfaceId, const std::string& type, uint16_t command, int length,
            const std::string& info) {
    // at() throws for a type not in this map, so a misspelt packet type fails the test rather than
    // expecting an empty prefix.
    static const std::map<std::string, std::string> prefixes = {{"command", "0xaa55"},
                                                                {"response", "0x55aa"},
                                                                {"command data", "0xa55a"},
                                                                {"response data", "0x5aa5"}};
    // Command types travel host to module, so src 0 and dst 1; response types the other way round.
    const bool fromHost = type == "command" || type == "command data";
    // Fields common to every framed packet: kind 0 as opposed to the raw transfer's 1 and the
    // event's 2, payload present, checksum status 1 for a right checksum.
    return {{"whorlix.kind", "0"},
            {"whorlix.transport", interfaceId == kUsb ? "1" : "0"},
            {"whorlix.payload_left_out", "0"},
            {"whorlix.prefix", prefixes.at(type)},
            {"whorlix.packet_type", type},
            {"whorlix.src_id", fromHost ? "0" : "1"},
            {"whorlix.dst_id", fromHost ? "1" : "0"},
            {"whorlix.cmd", Hex16(command)},
            {"whorlix.len", std::to_string(length)},
            {"whorlix.checksum.status", "1"},
            {"_ws.col.Info", info}};
}

// A response or response data packet: the head and the result, its text as the tool writes it.
Fields Answer(uint32_t interfaceId, const std::string& type, uint16_t command, int length, int result,
              const std::string& info) {
    // The result text comes from GetResultText, so each answer checks that the dissector's text
    // matches the tool's own for that code.
    return Head(interfaceId, type, command, length, info) +
           Fields{{"whorlix.result", std::to_string(result)}, {"whorlix.result_text", GetResultText(result)}};
}

// One frame of the table: the record written to the capture and the fields tshark must show for
// it.
struct Row {
    TestRecord record;
    Fields expected;  // every field of the table not named here must be absent
};

// A template of TEMPLATE_SIZE bytes whose values vary (i * 7 + 3, kept to a byte), so a misplaced
// or shifted byte shows up in the hex comparison.
std::vector<uint8_t> TemplateBytes() {
    std::vector<uint8_t> bytes(TEMPLATE_SIZE);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// The text's bytes zero-padded to size, or cut to size if longer; the table expects the dissector
// to show the string without the trailing zeros, as "WX-0001".
std::vector<uint8_t> Padded(const std::string& text, size_t size) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.resize(size, 0);
    return bytes;
}

// Flips the lowest bit of the last byte, which lies in the checksum (the checksum test reads it
// from the last two bytes), so the length stays right and only the checksum is wrong.
std::vector<uint8_t> Corrupted(std::vector<uint8_t> bytes) {
    bytes.back() ^= 0x01;
    return bytes;
}

// Frame N of the capture is row N - 1.
std::vector<Row> Table() {
    // Held as a std::string so the table can join it to string literals with +.
    const std::string arrow = kArrow;
    const std::vector<uint8_t> tmpl = TemplateBytes();
    // The template bytes of frame 21, which the table expects back as all zeros together with
    // payload_left_out 1.
    const std::vector<uint8_t> zeros(TEMPLATE_SIZE, 0);
    // 16 by 8 pixels, 128 bytes, matching the width and height in frame 27's response and
    // raw.length "128" in frame 28; 255 - i counts down from 255 to 128.
    std::vector<uint8_t> pixels(16 * 8);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(255 - i);
    }
    // Frame 21: flags 0x01 and the comment go with payload_left_out 1 and "[payload left out]" at
    // the end of its Info column.
    TestRecord leftOut = In(kSerial, 260000, ResponseData(CMD_UP_TEMPLATE, 0, zeros), "payload left out");
    leftOut.flags = 0x01;
    // Frame 28: kind 1 makes it a raw transfer with no packet framing; the pixels are the whole
    // record and rawCommand names the command they answer.
    TestRecord raw = In(kUsb, 450000, pixels);
    raw.kind = 1;
    raw.rawCommand = CMD_UP_IMAGE;
    // Frame 39: no direction and no bytes; kind 2 with event 1 is expected to show as "Event: the
    // line was hung up".
    TestRecord hangUp = Packet(kSerial, 900000, TestDirection::None, {}, "the line was hung up");
    hangUp.kind = 2;
    hangUp.event = 1;
    // 20 bytes, the length frame 33's response announces before frame 34 carries them.
    const std::vector<uint8_t> deviceInfo = Padded("Whorlix test module", 20);

    // The numbers in the comments below are frame numbers, counted from 1; every response_in and
    // response_to value refers to them.
    return {
        // 1-2: the shortest exchange.
        {Out(kSerial, 0, Command(CMD_TEST_CONNECTION)),
         Head(kSerial, "command", CMD_TEST_CONNECTION, 0, "Command TestConnection") +
             Fields{{"whorlix.response_in", "2"}}},
        {In(kSerial, 1500, Response(CMD_TEST_CONNECTION, 0)),
         Answer(kSerial, "response", CMD_TEST_CONNECTION, 2, 0, "Response TestConnection: Succcess") +
             Fields{{"whorlix.response_to", "1"}, {"whorlix.time", "1.5"}}},
        // 3-6: the same command on both links at once; each response pairs on its own link.
        {Out(kSerial, 10000, Command(CMD_GET_USER_COUNT, U16s({1, 1700}))),
         Head(kSerial, "command", CMD_GET_USER_COUNT, 4, "Command GetUserCount IDs 1" + arrow + "1700") +
             Fields{{"whorlix.first_id", "1"}, {"whorlix.last_id", "1700"}, {"whorlix.response_in", "5"}}},
        {Out(kUsb, 11000, Command(CMD_GET_USER_COUNT, U16s({1, 100}))),
         Head(kUsb, "command", CMD_GET_USER_COUNT, 4, "Command GetUserCount IDs 1" + arrow + "100") +
             Fields{{"whorlix.first_id", "1"}, {"whorlix.last_id", "100"}, {"whorlix.response_in", "6"}}},
        {In(kSerial, 22500, Response(CMD_GET_USER_COUNT, 0, U16s({3}))),
         Answer(kSerial, "response", CMD_GET_USER_COUNT, 4, 0, "Response GetUserCount: Succcess, count 3") +
             Fields{{"whorlix.count", "3"}, {"whorlix.response_to", "3"}, {"whorlix.time", "12.5"}}},
        {In(kUsb, 31000, Response(CMD_GET_USER_COUNT, 0, U16s({42}))),
         Answer(kUsb, "response", CMD_GET_USER_COUNT, 4, 0, "Response GetUserCount: Succcess, count 42") +
             Fields{{"whorlix.count", "42"}, {"whorlix.response_to", "4"}, {"whorlix.time", "20"}}},
        // 7-10: parameters; the response to GetParam names the parameter its command asked for.
        {Out(kSerial, 40000, Command(CMD_SET_PARAM, {PARAM_SECURITY_LEVEL, 3, 0, 0, 0})),
         Head(kSerial, "command", CMD_SET_PARAM, 5, "Command SetParam Security Level = 3") +
             Fields{{"whorlix.param.type", "1"}, {"whorlix.param.value", "3"}, {"whorlix.response_in", "8"}}},
        {In(kSerial, 45000, Response(CMD_SET_PARAM, 0)),
         Answer(kSerial, "response", CMD_SET_PARAM, 2, 0, "Response SetParam: Succcess") +
             Fields{{"whorlix.response_to", "7"}, {"whorlix.time", "5"}}},
        {Out(kSerial, 50000, Command(CMD_GET_PARAM, {PARAM_BAUDRATE})),
         Head(kSerial, "command", CMD_GET_PARAM, 1, "Command GetParam Baudrate") +
             Fields{{"whorlix.param.type", "3"}, {"whorlix.response_in", "10"}}},
        {In(kSerial, 52250, Response(CMD_GET_PARAM, 0, {5, 0, 0, 0})),
         Answer(kSerial, "response", CMD_GET_PARAM, 6, 0, "Response GetParam: Succcess, Baudrate = 5") +
             Fields{{"whorlix.param.type", "3"},
                    {"whorlix.param.value", "5"},
                    {"whorlix.response_to", "9"},
                    {"whorlix.time", "2.25"}}},
        // 11-12: a refusal.
        {Out(kSerial, 60000, Command(CMD_DELETE_ID, U16s({5, 9}))),
         Head(kSerial, "command", CMD_DELETE_ID, 4, "Command DeleteId IDs 5" + arrow + "9") +
             Fields{{"whorlix.first_id", "5"}, {"whorlix.last_id", "9"}, {"whorlix.response_in", "12"}}},
        {In(kSerial, 70000, Response(CMD_DELETE_ID, ERR_TMPL_EMPTY)),
         Answer(kSerial, "response", CMD_DELETE_ID, 2, ERR_TMPL_EMPTY,
                "Response DeleteId: result 18 \"This Template is Already Empty\"") +
             Fields{{"whorlix.response_to", "11"}, {"whorlix.time", "10"}}},
        // 13-15: an answer to another host is passed over, and pairs with nothing.
        {Out(kSerial, 80000, Command(CMD_GET_STATUS, U16s({7}))),
         Head(kSerial, "command", CMD_GET_STATUS, 2, "Command GetStatus ID 7") +
             Fields{{"whorlix.id", "7"}, {"whorlix.response_in", "15"}}},
        {In(kSerial, 81000, Response(CMD_GET_STATUS, 0, {0}, 5), "passed over: addressed to another host"),
         Answer(kSerial, "response", CMD_GET_STATUS, 3, 0,
                "Response GetStatus: Succcess, empty [passed over: addressed to another host]") +
             Fields{{"whorlix.dst_id", "5"}, {"whorlix.status", "0"}}},
        {In(kSerial, 90000, Response(CMD_GET_STATUS, 0, {1})),
         Answer(kSerial, "response", CMD_GET_STATUS, 3, 0, "Response GetStatus: Succcess, enrolled") +
             Fields{{"whorlix.status", "1"}, {"whorlix.response_to", "13"}, {"whorlix.time", "10"}}},
        // 16-18: a template from the module: the data packet after the response pairs with nothing.
        {Out(kSerial, 100000, Command(CMD_UP_TEMPLATE, U16s({1}))),
         Head(kSerial, "command", CMD_UP_TEMPLATE, 2, "Command UpTemplate buffer 1") +
             Fields{{"whorlix.buffer", "1"}, {"whorlix.response_in", "17"}}},
        {In(kSerial, 105000, Response(CMD_UP_TEMPLATE, 0)),
         Answer(kSerial, "response", CMD_UP_TEMPLATE, 2, 0, "Response UpTemplate: Succcess") +
             Fields{{"whorlix.response_to", "16"}, {"whorlix.time", "5"}}},
        {In(kSerial, 160000, ResponseData(CMD_UP_TEMPLATE, 0, tmpl)),
         Answer(kSerial, "response data", CMD_UP_TEMPLATE, 500, 0,
                "Response data UpTemplate: Succcess, template 498 bytes") +
             Fields{{"whorlix.template", Hex(tmpl)}}},
        // 19-21: the same with the template left out of the capture.
        {Out(kSerial, 200000, Command(CMD_UP_TEMPLATE, U16s({2}))),
         Head(kSerial, "command", CMD_UP_TEMPLATE, 2, "Command UpTemplate buffer 2") +
             Fields{{"whorlix.buffer", "2"}, {"whorlix.response_in", "20"}}},
        {In(kSerial, 205000, Response(CMD_UP_TEMPLATE, 0)),
         Answer(kSerial, "response", CMD_UP_TEMPLATE, 2, 0, "Response UpTemplate: Succcess") +
             Fields{{"whorlix.response_to", "19"}, {"whorlix.time", "5"}}},
        {leftOut, Answer(kSerial, "response data", CMD_UP_TEMPLATE, 500, 0,
                         "Response data UpTemplate: Succcess, template 498 bytes [payload left out]") +
                      Fields{{"whorlix.payload_left_out", "1"}, {"whorlix.template", Hex(zeros)}}},
        // 22-23: a result whose low byte names it, and a value that comes whatever the result.
        {Out(kSerial, 300000, Command(CMD_VERIFY, U16s({3, 0}))),
         Head(kSerial, "command", CMD_VERIFY, 4, "Command Verify ID 3, buffer 0") +
             Fields{{"whorlix.id", "3"}, {"whorlix.buffer", "0"}, {"whorlix.response_in", "23"}}},
        {In(kSerial, 350000, Response(CMD_VERIFY, 272, {0, 0, 1})),
         Answer(kSerial, "response", CMD_VERIFY, 5, 272,
                "Response Verify: result 272 \"Verify NG\", learn 1") +
             Fields{{"whorlix.learn", "1"}, {"whorlix.response_to", "22"}, {"whorlix.time", "50"}}},
        // 24-25: a damaged answer still answers its command.
        {Out(kSerial, 400000, Command(CMD_TEST_CONNECTION)),
         Head(kSerial, "command", CMD_TEST_CONNECTION, 0, "Command TestConnection") +
             Fields{{"whorlix.response_in", "25"}}},
        {In(kSerial, 402000, Corrupted(Response(CMD_TEST_CONNECTION, 0))),
         Answer(kSerial, "response", CMD_TEST_CONNECTION, 2, 0,
                "Response TestConnection: Succcess [BAD CHECKSUM]") +
             Fields{{"whorlix.checksum.status", "0"}, {"whorlix.response_to", "24"}, {"whorlix.time", "2"}}},
        // 26-28: an image over USB: the pixels come as a raw transfer.
        {Out(kUsb, 410000, Command(CMD_UP_IMAGE, {0})),
         Head(kUsb, "command", CMD_UP_IMAGE, 1, "Command UpImage type 0") +
             Fields{{"whorlix.image.type", "0"}, {"whorlix.response_in", "27"}}},
        {In(kUsb, 420000, Response(CMD_UP_IMAGE, 0, U16s({16, 8}))),
         Answer(kUsb, "response", CMD_UP_IMAGE, 6, 0,
                std::string("Response UpImage: Succcess, 16") + kTimes + "8") +
             Fields{{"whorlix.image.width", "16"},
                    {"whorlix.image.height", "8"},
                    {"whorlix.response_to", "26"},
                    {"whorlix.time", "10"}}},
        {raw, Fields{{"whorlix.kind", "1"},
                     {"whorlix.transport", "1"},
                     {"whorlix.payload_left_out", "0"},
                     {"whorlix.raw.cmd", "0x0022"},
                     {"whorlix.raw.length", "128"},
                     {"whorlix.raw.data", Hex(pixels)},
                     {"_ws.col.Info", "Raw transfer UpImage, 128 bytes from the module"}}},
        // 29-31: the serial number.
        {Out(kUsb, 500000, Command(CMD_GET_MODULE_SN)),
         Head(kUsb, "command", CMD_GET_MODULE_SN, 0, "Command GetModuleSN") +
             Fields{{"whorlix.response_in", "30"}}},
        {In(kUsb, 501000, Response(CMD_GET_MODULE_SN, 0)),
         Answer(kUsb, "response", CMD_GET_MODULE_SN, 2, 0, "Response GetModuleSN: Succcess") +
             Fields{{"whorlix.response_to", "29"}, {"whorlix.time", "1"}}},
        {In(kUsb, 502000, ResponseData(CMD_GET_MODULE_SN, 0, Padded("WX-0001", MODULE_SN_SIZE))),
         Answer(kUsb, "response data", CMD_GET_MODULE_SN, 18, 0,
                "Response data GetModuleSN: Succcess, \"WX-0001\"") +
             Fields{{"whorlix.serial_number", "WX-0001"}}},
        // 32-34: the device information, its length announced in the response.
        {Out(kUsb, 600000, Command(CMD_GET_DEVICE_INFO)),
         Head(kUsb, "command", CMD_GET_DEVICE_INFO, 0, "Command GetDeviceInfo") +
             Fields{{"whorlix.response_in", "33"}}},
        {In(kUsb, 603000, Response(CMD_GET_DEVICE_INFO, 0, U16s({20}))),
         Answer(kUsb, "response", CMD_GET_DEVICE_INFO, 4, 0,
                "Response GetDeviceInfo: Succcess, 20 bytes to follow") +
             Fields{{"whorlix.data_length", "20"}, {"whorlix.response_to", "32"}, {"whorlix.time", "3"}}},
        {In(kUsb, 604000, ResponseData(CMD_GET_DEVICE_INFO, 0, deviceInfo)),
         Answer(kUsb, "response data", CMD_GET_DEVICE_INFO, 22, 0,
                "Response data GetDeviceInfo: Succcess, \"Whorlix test module\"") +
             Fields{{"whorlix.device_info", "Whorlix test module"}}},
        // 35-38: a template to the module: the command data packet pairs with the response data packet.
        {Out(kSerial, 700000, Command(CMD_DOWN_TEMPLATE, U16s({500}))),
         Head(kSerial, "command", CMD_DOWN_TEMPLATE, 2, "Command DownTemplate 500 bytes to follow") +
             Fields{{"whorlix.data_length", "500"}, {"whorlix.response_in", "36"}}},
        {In(kSerial, 705000, Response(CMD_DOWN_TEMPLATE, 0)),
         Answer(kSerial, "response", CMD_DOWN_TEMPLATE, 2, 0, "Response DownTemplate: Succcess") +
             Fields{{"whorlix.response_to", "35"}, {"whorlix.time", "5"}}},
        {Out(kSerial, 715000, CommandData(CMD_DOWN_TEMPLATE, Cat(U16s({1}), tmpl))),
         Head(kSerial, "command data", CMD_DOWN_TEMPLATE, 500,
              "Command data DownTemplate buffer 1, template 498 bytes") +
             Fields{{"whorlix.buffer", "1"}, {"whorlix.template", Hex(tmpl)}, {"whorlix.response_in", "38"}}},
        {In(kSerial, 765000, ResponseData(CMD_DOWN_TEMPLATE, 0)),
         Answer(kSerial, "response data", CMD_DOWN_TEMPLATE, 2, 0, "Response data DownTemplate: Succcess") +
             Fields{{"whorlix.response_to", "37"}, {"whorlix.time", "50"}}},
        // 39: the line hung up.
        {hangUp, Fields{{"whorlix.kind", "2"},
                        {"whorlix.transport", "0"},
                        {"whorlix.payload_left_out", "0"},
                        {"whorlix.event", "1"},
                        {"_ws.col.Info", "Event: the line was hung up"}}},
    };
}

// The records alone, in table order, so frame N is still row N - 1.
std::vector<TestRecord> Records(const std::vector<Row>& rows) {
    std::vector<TestRecord> records;
    for (const Row& row : rows) {
        records.push_back(row.record);
    }
    return records;
}

// Every field the table names, in a fixed order.
std::vector<std::string> TableFields(const std::vector<Row>& rows) {
    // A set both drops duplicate names and sorts them, so the -e columns come in the same order
    // every run and column f + 1 of the output is fields[f].
    std::set<std::string> names;
    for (const Row& row : rows) {
        for (const auto& [name, value] : row.expected) {
            names.insert(name);
        }
    }
    return {names.begin(), names.end()};
}

std::vector<std::string> FieldOptions(const std::vector<std::string>& fields) {
    // Tab-separated fields, with /t as tshark's escape for a tab, and frame.number always in the
    // first column ahead of the requested fields.
    std::vector<std::string> options = {"-T", "fields", "-E", "separator=/t", "-e", "frame.number"};
    for (const std::string& field : fields) {
        options.push_back("-e");
        options.push_back(field);
    }
    return options;
}

// The same append as the byte Cat, for tshark option lists.
std::vector<std::string> Cat(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The exit status and stderr, attached to a failed status check.
std::string Describe(const TsharkFolder::Outcome& outcome) {
    return "tshark exited with " + std::to_string(outcome.status) + "\n" + outcome.err;
}

// Each test gets its own TsharkFolder, which writes the captures and runs tshark; SetUp stops the
// test before its body if tshark is not found or the folder reports an error.
class Dissector : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(TsharkPath().empty()) << "tshark is missing: scripts/setup installs it";
        ASSERT_EQ(m_tshark.Error(), "");
    }

    // Runs tshark on a capture of the records; its output, having checked that it ran.
    std::string Dissect(const std::vector<TestRecord>& records, const std::vector<std::string>& options) {
        // The capture always uses kInterfaces, so interface ids in the records index that list.
        const std::string path = m_tshark.Write("capture.pcapng", TestPcapng(kInterfaces, records));
        // The capture is read with -r first; the caller's options follow.
        const TsharkFolder::Outcome outcome = m_tshark.Run(Cat({"-r", path}, options));
        EXPECT_EQ(outcome.status, 0) << Describe(outcome);
        // An exit status of 0 is not taken as enough: any mention of Lua on stderr also fails the
        // test, so messages from the dissector script are caught.
        EXPECT_EQ(outcome.err.find("Lua"), std::string::npos) << outcome.err;
        // Stdout is returned even after a failed check, so the caller goes on to report which
        // fields differ.
        return outcome.out;
    }

    // tshark -G REPORT, its lines split at tabs.
    std::vector<std::vector<std::string>> Report(const std::string& report) {
        // Runs without a capture; -G prints one of tshark's registration reports.
        const TsharkFolder::Outcome outcome = m_tshark.Run({"-G", report});
        EXPECT_EQ(outcome.status, 0) << Describe(outcome);
        return FieldRows(outcome.out);
    }

    TsharkFolder m_tshark;
};

TEST_F(Dissector, EveryRecordOfTheTableComesOutFieldByField) {
    // The same table drives every reading, and every name any row uses becomes a column.
    const std::vector<Row> rows = Table();
    const std::vector<std::string> fields = TableFields(rows);
    // Twice through the file (-2): a command learns where its response is only once the response was seen.
    // A filter gives the first reading its fields; without one the link's transport stands for its
    // interface, and the table's two links differ in it.
    for (const std::vector<std::string>& reading :
         {std::vector<std::string>{"-2", "-Y", "whorlix"}, std::vector<std::string>{"-2"}}) {
        SCOPED_TRACE(testing::PrintToString(reading));
        const auto out = FieldRows(Dissect(Records(rows), Cat(reading, FieldOptions(fields))));
        // One output line per record: in the filtered reading every frame, raw transfer and event
        // included, must match the "whorlix" filter.
        ASSERT_EQ(out.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string frame = std::to_string(i + 1);
            // tshark prints an empty column for an absent field, so each line still has one column
            // per field after the frame number.
            ASSERT_EQ(out[i].size(), fields.size() + 1) << "frame " << frame;
            EXPECT_EQ(out[i][0], frame);
            for (size_t f = 0; f < fields.size(); ++f) {
                const auto expected = rows[i].expected.find(fields[f]);
                // A field a row does not name must come out empty, which is the rule Row states.
                EXPECT_EQ(out[i][f + 1], expected == rows[i].expected.end() ? "" : expected->second)
                    << "frame " << frame << ", " << fields[f];
            }
        }
    }
}

TEST_F(Dissector, PairsOnEachLinkAndNotWhatItPassedOver) {
    // Frames 1 and 3 and 5 on kSerial, frames 2 and 4 on kOtherSerial; frame 3's comment marks it
    // passed over, so frame 5 is the one that answers frame 1.
    const std::vector<TestRecord> records = {
        Out(kSerial, 0, Command(CMD_GET_USER_COUNT, U16s({1, 10}))),
        Out(kOtherSerial, 1000, Command(CMD_GET_USER_COUNT, U16s({1, 20}))),
        In(kSerial, 2000, Response(CMD_GET_USER_COUNT, 0, U16s({1})),
           "passed over: answer to another command"),
        In(kOtherSerial, 4000, Response(CMD_GET_USER_COUNT, 0, U16s({2}))),
        In(kSerial, 6000, Response(CMD_GET_USER_COUNT, 0, U16s({3}))),
    };
    // Frame, response to, time, response in.
    const std::vector<std::vector<std::string>> twice = {
        {"1", "", "", "5"}, {"2", "", "", "4"}, {"3", "", "", ""}, {"4", "2", "3", ""}, {"5", "1", "6", ""}};
    const std::vector<std::string> fields = {"whorlix.response_to", "whorlix.time", "whorlix.response_in"};
    // Frame 4 answers frame 2 after 3 ms (4000 - 1000 us) and frame 5 answers frame 1 after 6 ms;
    // frame 3 pairs with nothing in either direction.
    EXPECT_EQ(FieldRows(Dissect(records, Cat({"-2", "-Y", "whorlix"}, FieldOptions(fields)))), twice);
    // Read once, a command is shown before its response is read.
    std::vector<std::vector<std::string>> once = twice;
    for (auto& row : once) {
        row[3] = "";
    }
    // Neither -2 nor a filter, so tshark reads the file once.
    EXPECT_EQ(FieldRows(Dissect(records, FieldOptions(fields))), once);
}

TEST_F(Dissector, ResponsesShowTheirTimeInOnePassToo) {
    const std::vector<Row> rows = Table();
    // One pass over the whole table, without -2 or a filter.
    const auto out = FieldRows(
        Dissect(Records(rows), FieldOptions({"whorlix.response_to", "whorlix.time", "whorlix.response_in"})));
    ASSERT_EQ(out.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Fields& expected = rows[i].expected;
        const std::string to =
            expected.count("whorlix.response_to") ? expected.at("whorlix.response_to") : "";
        const std::string time = expected.count("whorlix.time") ? expected.at("whorlix.time") : "";
        ASSERT_EQ(out[i].size(), 4u);
        EXPECT_EQ(out[i][1], to) << "frame " << i + 1;
        EXPECT_EQ(out[i][2], time) << "frame " << i + 1;
        // A command is dissected before its response is read.
        EXPECT_EQ(out[i][3], "") << "frame " << i + 1;
    }
}

TEST_F(Dissector, ABadChecksumIsFlaggedAsAnExpertWarning) {
    const std::vector<uint8_t> good = Response(CMD_GET_USER_COUNT, 0, U16s({3}));
    const std::vector<uint8_t> bad = Corrupted(good);
    // The last two bytes of each packet are read as its checksum; Corrupted changed only the last
    // byte, so wrong differs from right.
    const uint16_t right = GetU16(good.data() + good.size() - 2);
    const uint16_t wrong = GetU16(bad.data() + bad.size() - 2);
    const std::vector<TestRecord> records = {In(kSerial, 0, good), In(kSerial, 1000, bad)};

    const auto out = FieldRows(Dissect(
        records, FieldOptions({"whorlix.checksum", "whorlix.checksum.calculated", "whorlix.checksum.status",
                               "_ws.expert.severity", "_ws.expert.group", "_ws.expert.message"})));
    ASSERT_EQ(out.size(), 2u);
    // The good frame shows the same value as read and as calculated, status 1, and no expert
    // fields.
    const std::vector<std::string> goodRow = {"1", Hex16(right), Hex16(right), "1", "", "", ""};
    EXPECT_EQ(out[0], goodRow);
    // The bad frame shows the value it carries, the value it should carry, status 0, and one
    // expert item whose message names both.
    const std::vector<std::string> badRow = {"2",
                                             Hex16(wrong),
                                             Hex16(right),
                                             "0",
                                             "6291456" /* warning */,
                                             "16777216" /* checksum */,
                                             "Bad checksum " + Hex16(wrong) + ", should be " + Hex16(right)};
    EXPECT_EQ(out[1], badRow);

    // The warning is a filter of its own, and the expert summary counts it.
    EXPECT_EQ(Dissect(records, {"-Y", "whorlix.checksum.bad", "-T", "fields", "-e", "frame.number"}), "2\n");
    // -q with -z expert prints tshark's expert summary instead of a line per packet.
    const std::string summary = Dissect(records, {"-q", "-z", "expert"});
    EXPECT_NE(summary.find("Warns (1)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Bad checksum " + Hex16(wrong)), std::string::npos) << summary;
}

TEST_F(Dissector, DisplayFiltersSelectByField) {
    const std::vector<Row> rows = Table();
    // The frames of one command code, as the table has them.
    std::string userCount;
    std::string refused;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TestRecord& record = rows[i].record;
        // Only framed records (kind 0) have a command code at offset 4; the raw transfer and the
        // event are skipped.
        if (record.kind == 0 && GetU16(record.bytes.data() + 4) == CMD_GET_USER_COUNT) {
            userCount += std::to_string(i + 1) + "\n";
        }
        const auto result = rows[i].expected.find("whorlix.result");
        // A refused frame is one whose expected result is present and not "0": frames 12 and 23 in
        // the table as it stands.
        if (result != rows[i].expected.end() && result->second != "0") {
            refused += std::to_string(i + 1) + "\n";
        }
    }
    // Ties the literal filter below to the table: the command code filter must select frames 3 to
    // 6 and no others.
    ASSERT_EQ(userCount, "3\n4\n5\n6\n");
    const std::vector<std::string> numbers = {"-T", "fields", "-e", "frame.number"};
    EXPECT_EQ(Dissect(Records(rows), Cat({"-Y", "whorlix.cmd == 0x48"}, numbers)), userCount);
    EXPECT_EQ(Dissect(Records(rows), Cat({"-Y", "whorlix.result != 0"}, numbers)), refused);
    // whorlix.result.refused must select exactly the frames with a nonzero result.
    EXPECT_EQ(Dissect(Records(rows), Cat({"-Y", "whorlix.result.refused"}, numbers)), refused);
    // Only frame 14 was passed over; frame 21 left out its payload; frame 28 is the one raw
    // transfer over USB; frame 39 is the hang-up.
    EXPECT_EQ(Dissect(Records(rows), Cat({"-Y", "whorlix.passed_over"}, numbers)), "14\n");
    EXPECT_EQ(Dissect(Records(rows), Cat({"-Y", "whorlix.payload_left_out == 1"}, numbers)), "21\n");
    EXPECT_EQ(Dissect(Records(rows), Cat({"-Y", "whorlix.kind == 1 && whorlix.transport == 1"}, numbers)),
              "28\n");
    EXPECT_EQ(Dissect(Records(rows), Cat({"-Y", "whorlix.event == 1"}, numbers)), "39\n");
    // response_in is known only after a second pass, so -2 is needed for frame 35 to match.
    EXPECT_EQ(Dissect(Records(rows), Cat({"-2", "-Y", "whorlix.response_in == 36"}, numbers)), "35\n");
}

TEST_F(Dissector, ResultTextsAreTheTools) {
    std::vector<int> codes;
    // Every code from 0 to 300, plus a few larger ones, including the largest 16-bit value.
    for (int code = 0; code <= 300; ++code) {
        codes.push_back(code);
    }
    for (int code : {512, 528, 0x1234, 0xFFFF}) {
        codes.push_back(code);
    }
    std::vector<TestRecord> records;
    for (size_t i = 0; i < codes.size(); ++i) {
        // One response per code, 1 ms apart, all for the same command, so only the result changes
        // from frame to frame.
        records.push_back(
            In(kSerial, i * 1000, Response(CMD_CAPTURE_IMAGE, static_cast<uint16_t>(codes[i]))));
    }
    const auto out = FieldRows(Dissect(records, FieldOptions({"whorlix.result", "whorlix.result_text"})));
    ASSERT_EQ(out.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        // Frame i + 1 must show the code and exactly the text GetResultText gives for it.
        const std::vector<std::string> expected = {std::to_string(i + 1), std::to_string(codes[i]),
                                                   GetResultText(codes[i])};
        EXPECT_EQ(out[i], expected);
    }
}

TEST_F(Dissector, NamesAreTheTools) {
    // tshark -G values: "V", the field, the value, its name.
    std::map<std::string, std::map<unsigned long, std::string>> names;
    // Lines of the values report that belong to this protocol: "V", the field, the value, its
    // name.
    for (const auto& line : Report("values")) {
        if (line.size() == 4 && line[0] == "V" && line[1].rfind("whorlix.", 0) == 0) {
            // Base 0 lets stoul read the value whether tshark prints it in hex with 0x or in
            // decimal.
            names[line[1]][std::stoul(line[2], nullptr, 0)] = line[3];
        }
    }
    const auto nameOf = [&names](const std::string& field, unsigned long value) {
        // operator[] gives an empty map for a field with no names, so every lookup in it returns
        // "(none)".
        const auto& values = names[field];
        const auto found = values.find(value);
        return found == values.end() ? std::string("(none)") : found->second;
    };
    for (const char* field : {"whorlix.cmd", "whorlix.raw.cmd"}) {
        size_t named = 0;
        // Every one of the 65536 codes is tried; each code CommandName names must carry the same
        // name in the field.
        for (unsigned code = 0; code <= 0xFFFF; ++code) {
            const char* name = CommandName(static_cast<uint16_t>(code));
            if (name != nullptr) {
                ++named;
                EXPECT_EQ(nameOf(field, code), name) << field << " " << code;
            }
        }
        // The counts must match too, so the dissector names no command the tool leaves unnamed.
        EXPECT_EQ(names[field].size(), named) << field;
    }
    size_t results = 0;
    for (int code = 0; code <= 0xFF; ++code) {
        const std::string text = GetResultText(code);
        // Codes whose text starts with "Fail, error code=" have no name of their own in the tool;
        // the dissector must name every other code from 0 to 0xFF, with the same text, and no more
        // than those.
        if (text.rfind("Fail, error code=", 0) != 0) {
            ++results;
            EXPECT_EQ(nameOf("whorlix.result", code), text) << code;
        }
    }
    EXPECT_EQ(names["whorlix.result"].size(), results);
    // Each module parameter's label must be the name of its type, and the dissector must name
    // exactly MODULE_PARAM_COUNT types.
    for (const ModuleParam& param : kModuleParams) {
        EXPECT_EQ(nameOf("whorlix.param.type", param.type), param.label);
    }
    EXPECT_EQ(names["whorlix.param.type"].size(), static_cast<size_t>(MODULE_PARAM_COUNT));
}

}  // namespace
