#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads a fuzz input from the front: single bytes, little-endian words and runs of bytes. Past the end
// every read gives zeros or nothing, so that any input, however short, is a valid one.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_at >= m_size; }

    uint8_t Byte() { return Empty() ? 0 : m_data[m_at++]; }

    uint16_t Word() {
        const uint8_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }

    // The next count bytes, or as many as are left.
    std::vector<uint8_t> Bytes(size_t count) {
        const size_t take = std::min(count, m_size - std::min(m_at, m_size));
        std::vector<uint8_t> bytes(m_data + m_at, m_data + m_at + take);
        m_at += take;
        return bytes;
    }

    // A record: a flag byte, a 16-bit length and that many bytes (fewer when the input ends).
    struct Record {
        uint8_t flags = 0;
        std::vector<uint8_t> bytes;
    };
    Record NextRecord() {
        Record record;
        record.flags = Byte();
        record.bytes = Bytes(Word());
        return record;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};
