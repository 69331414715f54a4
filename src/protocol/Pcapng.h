#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The blocks of a capture file (pcapng, as Wireshark reads it) that hold what crossed a module's link, and
// reading them back. docs/capture-format.md describes the file for those who read it with other tools.

// The link type of every interface: the first of the link types kept for users.
constexpr uint16_t PCAPNG_LINKTYPE_WHORLIX = 147;

enum class CaptureRecordKind : uint8_t { Packet = 0, RawTransfer = 1, Event = 2 };
enum class CaptureTransport : uint8_t { Serial = 0, Usb = 1 };

// The record header's flag for a payload written as zeros (the privacy option).
constexpr uint8_t CAPTURE_FLAG_PAYLOAD_LEFT_OUT = 0x01;
// The events a record of kind Event tells.
constexpr uint16_t CAPTURE_EVENT_HANG_UP = 1;
// Bytes of the header in front of each record's bytes.
constexpr size_t CAPTURE_RECORD_HEADER_SIZE = 8;

// One link of the capture.
struct CaptureInterface {
    std::string name;         // the port as the user named it
    std::string description;  // "whorlix serial 115200 baud, device ID 1"
    uint64_t speed = 0;       // bits per second; 0 leaves it out
};

// One packet, raw transfer or event.
struct CaptureRecord {
    uint32_t interfaceId = 0;
    uint64_t timeUs = 0;   // microseconds since 1970-01-01 UTC
    bool inbound = false;  // from the module to the host
    CaptureRecordKind kind = CaptureRecordKind::Packet;
    CaptureTransport transport = CaptureTransport::Serial;
    uint8_t flags = 0;
    uint16_t rawCommand = 0;  // raw transfers: the command they belong to
    uint16_t event = 0;       // events: CAPTURE_EVENT_*
    std::vector<uint8_t> bytes;
    std::string comment;  // empty for none
};

// The Section Header Block that starts the file, naming the program that wrote it.
std::vector<uint8_t> PcapngSectionHeader(const std::string& application);
std::vector<uint8_t> PcapngInterfaceBlock(const CaptureInterface& interface);
std::vector<uint8_t> PcapngPacketBlock(const CaptureRecord& record);

// The largest capture file read.
constexpr uint64_t CAPTURE_FILE_MAX_SIZE = uint64_t{1} << 30;

enum class CaptureReadStatus {
    Ok,
    OpenFailed,  // missing, unreadable, or not a regular file
    TooLarge,    // longer than CAPTURE_FILE_MAX_SIZE
    NotPcapng,   // no little-endian pcapng section at its start
};

struct CaptureFile {
    std::string application;  // the writer named in the section header
    std::vector<CaptureInterface> interfaces;
    // The records of interfaces of our link type, in file order; blocks of other kinds are passed over.
    std::vector<CaptureRecord> records;
    // The file ends inside a block (the writer was stopped while writing it): what came before is kept.
    bool truncated = false;
    // Blocks that failed their checks and were passed over.
    int badBlocks = 0;
};

// Reads a capture: a regular file of at most CAPTURE_FILE_MAX_SIZE bytes; every length in it is checked
// before it is used. The file is left as it was unless the status is Ok.
CaptureReadStatus ReadCaptureFile(const std::string& path, CaptureFile& file, int* systemError = nullptr);
// The same from bytes in memory.
CaptureReadStatus ParseCapture(const uint8_t* bytes, size_t size, CaptureFile& file);
