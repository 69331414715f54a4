/*
 * Builds module packets byte by byte: two marker bytes, source, destination, then command and
 * length as little-endian 16-bit values, a 16-bit result, the values, and a 16-bit sum of every
 * earlier byte.
 */
#include "support/ModuleBytes.h"

namespace {

void Append16(std::vector<uint8_t>& bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Only the sum's low 16 bits are stored, since Append16 drops the rest.
void AppendChecksum(std::vector<uint8_t>& bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) {
        sum += b;
    }
    Append16(bytes, sum);
}

std::vector<uint8_t> Head(uint8_t first, uint8_t second, uint16_t command, uint8_t source,
                          uint8_t destination, uint32_t length) {
    std::vector<uint8_t> bytes = {first, second, source, destination};
    Append16(bytes, command);
    Append16(bytes, length);
    return bytes;
}

}  // namespace

std::vector<uint8_t> ResponseBytes(uint16_t command, uint8_t source, uint8_t destination, uint16_t result,
                                   const std::vector<uint8_t>& values) {
    std::vector<uint8_t> bytes = Head(0xAA, 0x55, command, source, destination, 2 + values.size());
    Append16(bytes, result);
    bytes.insert(bytes.end(), values.begin(), values.end());
    // Zero padding to 24 bytes before the checksum makes a response with up to 14 value bytes 26
    // bytes long.
    bytes.resize(24, 0);
    AppendChecksum(bytes);
    return bytes;
}

std::vector<uint8_t> ResponseDataBytes(uint16_t command, uint8_t source, uint8_t destination, uint16_t result,
                                       const std::vector<uint8_t>& values) {
    // Unpadded and with its own markers, so its size follows the values: 12 bytes plus their
    // count.
    std::vector<uint8_t> bytes = Head(0xA5, 0x5A, command, source, destination, 2 + values.size());
    Append16(bytes, result);
    bytes.insert(bytes.end(), values.begin(), values.end());
    AppendChecksum(bytes);
    return bytes;
}
