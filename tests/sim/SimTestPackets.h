#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/SimModule.h"

// Host packets framed by the tests themselves, independently of the module's own encoder, and small
// readers of the module's answers.
namespace simtest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t Get16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

inline uint32_t Get32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(Get16(b, at)) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16);
}

inline uint16_t Sum(const Bytes& b, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += b[i];
    }
    return static_cast<uint16_t>(sum);
}

// Little-endian 16-bit values as payload bytes.
inline Bytes Words(std::initializer_list<uint16_t> words) {
    Bytes b;
    for (uint16_t w : words) {
        b.push_back(static_cast<uint8_t>(w & 0xFF));
        b.push_back(static_cast<uint8_t>(w >> 8));
    }
    return b;
}

// A command packet: 0x55 0xAA, IDs, code, length, 16 data bytes, checksum.
inline Bytes Command(uint16_t code, const Bytes& payload = {}, uint8_t src = 0, uint8_t dst = 1) {
    Bytes b(26, 0);
    b[0] = 0x55;
    b[1] = 0xAA;
    b[2] = src;
    b[3] = dst;
    Put16(b, 4, code);
    Put16(b, 6, static_cast<uint16_t>(payload.size()));
    for (size_t i = 0; i < payload.size() && i < 16; ++i) {
        b[8 + i] = payload[i];
    }
    Put16(b, 24, Sum(b, 24));
    return b;
}

// A command data packet: 0x5A 0xA5, IDs, code, length n, n data bytes, checksum.
inline Bytes Data(uint16_t code, const Bytes& payload, uint8_t src = 0, uint8_t dst = 1) {
    Bytes b(10 + payload.size(), 0);
    b[0] = 0x5A;
    b[1] = 0xA5;
    b[2] = src;
    b[3] = dst;
    Put16(b, 4, code);
    Put16(b, 6, static_cast<uint16_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), b.begin() + 8);
    Put16(b, 8 + payload.size(), Sum(b, 8 + payload.size()));
    return b;
}

inline std::vector<Bytes> Send(SimModule& module, const Bytes& packet) {
    return module.HandlePacket(packet.data(), packet.size());
}

// The result code of the first answer, or -1 when there is none.
inline int Result(const std::vector<Bytes>& answers) {
    return answers.empty() ? -1 : Get16(answers[0], 8);
}

inline int Ask(SimModule& module, uint16_t code, const Bytes& payload = {}) {
    return Result(Send(module, Command(code, payload)));
}

// True when the packet is a well-formed module answer: prefix, size and checksum.
inline bool IsIntactAnswer(const Bytes& b) {
    if (b.size() < 10) {
        return false;
    }
    const bool fixed = b[0] == 0xAA && b[1] == 0x55 && b.size() == 26;
    const bool data = b[0] == 0xA5 && b[1] == 0x5A && b.size() == 10u + Get16(b, 6);
    return (fixed || data) && Get16(b, b.size() - 2) == Sum(b, b.size() - 2);
}

}  // namespace simtest
