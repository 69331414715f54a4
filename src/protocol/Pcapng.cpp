/*
 * Builds the three pcapng blocks a capture writes (section header, interface description, enhanced
 * packet) and parses a capture back from memory or from a file. Every field is little-endian.
 * Options are a code, a length and a value padded to 4 bytes, and Block wraps each body between
 * its type and two copies of the total length. The parser walks the blocks in order and checks
 * each length against the bytes left and against the trailing copy before using it. It keeps the
 * first section's application name, every interface in block order, and the packets whose
 * interface number points at an earlier interface of the capture's own link type. ReadCaptureFile
 * loads a size-capped regular file and hands the bytes to ParseCapture, which writes its output
 * only when the status is Ok.
 */
#include "protocol/Pcapng.h"

#include <cerrno>
#include <cstring>

#include "platform/RegularFile.h"

namespace {

constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint32_t kInterfaceDescription = 0x00000001;
constexpr uint32_t kEnhancedPacket = 0x00000006;

constexpr uint16_t kOptEnd = 0;
constexpr uint16_t kOptComment = 1;
constexpr uint16_t kShbUserApplication = 4;
constexpr uint16_t kIfName = 2;
constexpr uint16_t kIfDescription = 3;
constexpr uint16_t kIfSpeed = 8;
constexpr uint16_t kIfTsresol = 9;
constexpr uint16_t kEpbFlags = 2;

// Values of the low two bits of a packet's flags option; the writer stores one of the two, and the
// reader takes only 1 as inbound.
constexpr uint32_t kInbound = 1;
constexpr uint32_t kOutbound = 2;

// Low byte first: 0x1234 is written as 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low byte first: 6 is written as 06 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// Pads the whole vector, not the last field. Alignment within a body therefore matches alignment
// in the file only because Block puts 8 bytes in front of it.
void Pad(std::vector<uint8_t>& out) {
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// The length field holds the unpadded size, cast to 16 bits, so callers keep values under 65536
// bytes. A 1-byte value takes 2+2+1 bytes plus 3 of padding, 8 in all.
void PutOption(std::vector<uint8_t>& out, uint16_t code, const void* value, size_t size) {
    Put16(out, code);
    Put16(out, static_cast<uint16_t>(size));
    const auto* bytes = static_cast<const uint8_t*>(value);
    out.insert(out.end(), bytes, bytes + size);
    Pad(out);
}

void PutText(std::vector<uint8_t>& out, uint16_t code, const std::string& text) {
    // An option's length is 16 bits; longer texts are cut.
    PutOption(out, code, text.data(), text.size() < 0xFFF0 ? text.size() : 0xFFF0);
}

// Wraps a block's body in its type and both length fields.
std::vector<uint8_t> Block(uint32_t type, const std::vector<uint8_t>& body) {
    // The total counts type, both lengths and body: a 16-byte body gives 28. The copy at the end
    // lets the reader check that a block ended where its start said it would.
    std::vector<uint8_t> block;
    const auto total = static_cast<uint32_t>(body.size() + 12);
    block.reserve(total);
    Put32(block, type);
    Put32(block, total);
    block.insert(block.end(), body.begin(), body.end());
    Put32(block, total);
    return block;
}

// Reads low byte first; the caller guarantees two readable bytes.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Calls take(code, value, size) for each option in [p, end); stops at the end option or a bad length.
template <typename Take>
void ForEachOption(const uint8_t* p, const uint8_t* end, Take take) {
    // A walk needs at least 4 bytes for an option header. The callback gets the unpadded size,
    // while the pointer advances by the padded one.
    while (end - p >= 4) {
        const uint16_t code = Get16(p);
        const uint16_t size = Get16(p + 2);
        p += 4;
        if (code == kOptEnd) {
            return;
        }
        // Rounds up to a multiple of 4: size 5 gives 8, size 8 stays 8.
        const size_t padded = (static_cast<size_t>(size) + 3) & ~size_t{3};
        if (static_cast<size_t>(end - p) < padded) {
            return;
        }
        take(code, p, size);
        p += padded;
    }
}

std::string Text(const uint8_t* value, size_t size) {
    return std::string(reinterpret_cast<const char*>(value), size);
}

// The body begins with a 2-byte link type, 2 reserved bytes and a 4-byte snap length, so options
// start at 8. Only a body shorter than that fails. Unknown options are skipped, and a speed of any
// size but 8 bytes is ignored.
bool ReadInterface(const uint8_t* body, size_t size, CaptureInterface& interface, uint16_t& linkType) {
    if (size < 8) {
        return false;
    }
    linkType = Get16(body);
    ForEachOption(body + 8, body + size, [&interface](uint16_t code, const uint8_t* value, uint16_t length) {
        if (code == kIfName) {
            interface.name = Text(value, length);
        } else if (code == kIfDescription) {
            interface.description = Text(value, length);
        } else if (code == kIfSpeed && length == 8) {
            // Low word first, matching PcapngInterfaceBlock.
            interface.speed =
                static_cast<uint64_t>(Get32(value)) | (static_cast<uint64_t>(Get32(value + 4)) << 32);
        }
    });
    return true;
}

// The fixed part is 20 bytes: interface number, time high word, time low word, captured length and
// original length, the last ignored. The captured data must hold at least the record header, and
// its padded length must fit after those 20 bytes. A captured length of 13 pads to 16 and so needs
// a body of at least 36.
bool ReadPacket(const uint8_t* body, size_t size, CaptureRecord& record) {
    if (size < 20) {
        return false;
    }
    record.interfaceId = Get32(body);
    // The high word comes first, as PcapngPacketBlock writes it.
    record.timeUs = (static_cast<uint64_t>(Get32(body + 4)) << 32) | Get32(body + 8);
    const uint32_t captured = Get32(body + 12);
    const size_t padded = (static_cast<size_t>(captured) + 3) & ~size_t{3};
    // size - 20 cannot wrap because size was checked to be at least 20 above.
    if (captured < CAPTURE_RECORD_HEADER_SIZE || padded > size - 20) {
        return false;
    }
    const uint8_t* data = body + 20;
    // The fields are filled before the range check; on false the caller drops the whole record, so
    // the half-filled values are never kept.
    record.kind = static_cast<CaptureRecordKind>(data[0]);
    record.transport = static_cast<CaptureTransport>(data[1]);
    record.flags = data[2];
    record.rawCommand = Get16(data + 4);
    record.event = Get16(data + 6);
    // Kind must be 0 to 2 and transport 0 or 1, the values the two enums define; the fourth header
    // byte is not checked.
    if (data[0] > 2 || data[1] > 1) {
        return false;
    }
    // Only the bytes after the header up to the captured length are kept, so the padding is
    // excluded.
    record.bytes.assign(data + CAPTURE_RECORD_HEADER_SIZE, data + captured);
    // Options follow the padded data. Without a flags option, inbound keeps its default false.
    ForEachOption(data + padded, body + size,
                  [&record](uint16_t code, const uint8_t* value, uint16_t length) {
                      if (code == kOptComment) {
                          record.comment = Text(value, length);
                      } else if (code == kEpbFlags && length == 4) {
                          record.inbound = (Get32(value) & 3) == kInbound;
                      }
                  });
    return true;
}

}  // namespace

// Body layout: byte-order magic, version 1.0, a 64-bit section length written as two all-ones
// words, the application option and the end option. With no text the block is 8 + 16 + 4 + 4 = 32
// bytes.
std::vector<uint8_t> PcapngSectionHeader(const std::string& application) {
    std::vector<uint8_t> body;
    Put32(body, kByteOrderMagic);
    Put16(body, 1);
    Put16(body, 0);
    Put32(body, 0xFFFFFFFF);  // section length unknown
    Put32(body, 0xFFFFFFFF);
    PutText(body, kShbUserApplication, application);
    Put32(body, 0);  // end of options
    return Block(kSectionHeader, body);
}

// Interfaces carry no number of their own; readers number them by the order of these blocks in the
// section, which is what ParseCapture's ours index relies on.
std::vector<uint8_t> PcapngInterfaceBlock(const CaptureInterface& interface) {
    std::vector<uint8_t> body;
    Put16(body, PCAPNG_LINKTYPE_WHORLIX);
    Put16(body, 0);
    Put32(body, 0);  // no snap length
    if (!interface.name.empty()) {
        PutText(body, kIfName, interface.name);
    }
    if (!interface.description.empty()) {
        PutText(body, kIfDescription, interface.description);
    }
    if (interface.speed != 0) {
        std::vector<uint8_t> speed;
        Put32(speed, static_cast<uint32_t>(interface.speed));
        Put32(speed, static_cast<uint32_t>(interface.speed >> 32));
        PutOption(body, kIfSpeed, speed.data(), speed.size());
    }
    // A resolution value of 6 means microseconds, matching CaptureRecord::timeUs.
    const uint8_t microseconds = 6;
    PutOption(body, kIfTsresol, &microseconds, 1);
    Put32(body, 0);
    return Block(kInterfaceDescription, body);
}

// The captured data is the 8-byte record header followed by the record's bytes, and its captured
// and original lengths are written equal. With 5 payload bytes, captured is 13 and pads to 16, so
// the body is 20 + 16 + 8 (flags) + 4 (end) = 48 and the block is 60.
std::vector<uint8_t> PcapngPacketBlock(const CaptureRecord& record) {
    std::vector<uint8_t> body;
    const auto captured = static_cast<uint32_t>(CAPTURE_RECORD_HEADER_SIZE + record.bytes.size());
    body.reserve(48 + captured + record.comment.size());
    Put32(body, record.interfaceId);
    Put32(body, static_cast<uint32_t>(record.timeUs >> 32));
    Put32(body, static_cast<uint32_t>(record.timeUs));
    Put32(body, captured);
    Put32(body, captured);
    body.push_back(static_cast<uint8_t>(record.kind));
    body.push_back(static_cast<uint8_t>(record.transport));
    body.push_back(record.flags);
    // The header's fourth byte is written as zero; ReadPacket skips it.
    body.push_back(0);
    Put16(body, record.rawCommand);
    Put16(body, record.event);
    body.insert(body.end(), record.bytes.begin(), record.bytes.end());
    Pad(body);
    // Every packet carries a direction: anything not inbound is written as outbound.
    const uint32_t flags = record.inbound ? kInbound : kOutbound;
    std::vector<uint8_t> value;
    Put32(value, flags);
    PutOption(body, kEpbFlags, value.data(), value.size());
    if (!record.comment.empty()) {
        PutText(body, kOptComment, record.comment);
    }
    Put32(body, 0);
    return Block(kEnhancedPacket, body);
}

// The first 28 bytes must hold a complete minimal section header: 8 bytes of type and length, 16
// of fixed body and the trailing length. The magic read at offset 8 must match in little-endian
// order, so a capture written in the other byte order is rejected.
CaptureReadStatus ParseCapture(const uint8_t* bytes, size_t size, CaptureFile& file) {
    if (size < 28 || Get32(bytes) != kSectionHeader || Get32(bytes + 8) != kByteOrderMagic) {
        return CaptureReadStatus::NotPcapng;
    }
    // Parsing goes into a local object, so the caller's file is untouched when NotPcapng is
    // returned.
    CaptureFile read;
    // Interfaces by their number in the section, with whether each is of our link type.
    std::vector<bool> ours;
    size_t offset = 0;
    while (offset < size) {
        // Fewer than 12 bytes cannot hold a block's type and both lengths.
        if (size - offset < 12) {
            read.truncated = true;
            break;
        }
        const uint8_t* block = bytes + offset;
        const uint32_t type = Get32(block);
        const uint32_t total = Get32(block + 4);
        if (total < 12 || total % 4 != 0) {
            ++read.badBlocks;
            break;  // nothing after a bad length can be trusted to start a block
        }
        if (total > size - offset) {
            read.truncated = true;
            break;
        }
        if (Get32(block + total - 4) != total) {
            ++read.badBlocks;
            break;
        }
        const uint8_t* body = block + 8;
        const size_t bodySize = total - 12;
        if (type == kSectionHeader) {
            // A section header whose body is under 16 bytes also ends the walk here, without
            // counting it as bad.
            if (offset != 0 || bodySize < 16) {
                break;  // a second section: the file is one capture, its first section
            }
            // The section header's options start after the magic, the versions and the 64-bit
            // section length: 4 + 4 + 8 = 16.
            ForEachOption(body + 16, body + bodySize,
                          [&read](uint16_t code, const uint8_t* value, uint16_t length) {
                              if (code == kShbUserApplication) {
                                  read.application = Text(value, length);
                              }
                          });
        } else if (type == kInterfaceDescription) {
            CaptureInterface interface;
            uint16_t linkType = 0;
            if (ReadInterface(body, bodySize, interface, linkType)) {
                ours.push_back(linkType == PCAPNG_LINKTYPE_WHORLIX);
                read.interfaces.push_back(std::move(interface));
            } else {
                // A malformed interface still takes a slot, so later interfaces keep their
                // numbers; it is marked foreign, and its packets are dropped.
                ours.push_back(false);
                read.interfaces.emplace_back();
                ++read.badBlocks;
            }
        } else if (type == kEnhancedPacket) {
            CaptureRecord record;
            // A packet naming an interface not yet seen counts as bad. A packet of a foreign link
            // type is dropped without being counted, and block types with no branch here are
            // stepped over.
            if (!ReadPacket(body, bodySize, record) || record.interfaceId >= ours.size()) {
                ++read.badBlocks;
            } else if (ours[record.interfaceId]) {
                read.records.push_back(std::move(record));
            }
        }
        offset += total;
    }
    file = std::move(read);
    return CaptureReadStatus::Ok;
}

// errno is copied straight after the failing call so that later calls cannot overwrite it.
// TooLarge is returned before any read and leaves systemError unset.
CaptureReadStatus ReadCaptureFile(const std::string& path, CaptureFile& file, int* systemError) {
    uint64_t size = 0;
    FileDescriptor fd = OpenRegularFileForReading(path.c_str(), &size);
    if (!fd.IsOpen()) {
        if (systemError != nullptr) {
            *systemError = errno;
        }
        return CaptureReadStatus::OpenFailed;
    }
    if (size > CAPTURE_FILE_MAX_SIZE) {
        return CaptureReadStatus::TooLarge;
    }
    // The buffer is sized by the length reported at open.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    const ssize_t got = ReadUpTo(fd.Get(), bytes.data(), bytes.size());
    if (got < 0) {
        if (systemError != nullptr) {
            *systemError = errno;
        }
        return CaptureReadStatus::OpenFailed;
    }
    // A file that grew since it was opened is read as far as it was then; one that shrank, as far as it goes.
    return ParseCapture(bytes.data(), static_cast<size_t>(got), file);
}
