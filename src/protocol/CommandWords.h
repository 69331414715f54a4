#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "protocol/Bytes.h"

// Payloads of the commands that carry IDs, RAM buffers and counts as 16-bit values.

// A payload of 16-bit values, as the ID and RAM-buffer commands carry them.
template <size_t N>
struct Words {
    explicit Words(std::initializer_list<int> values) {
        size_t i = 0;
        for (int value : values) {
            PutU16(bytes + 2 * i++, static_cast<uint16_t>(value));
        }
    }
    uint8_t bytes[2 * N];
};
