/*
 * Computes the CRC-32 one byte at a time, using a 256-entry table built at compile time.
 */
#include "store/Crc32.h"

#include <array>

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Each table entry is its byte value shifted through eight reflected polynomial steps.
            value = (value & 1u) != 0 ? (value >> 1) ^ kPolynomial : value >> 1;
        }
        table[byte] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32(const uint8_t* pbyData, size_t nCount) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < nCount; ++i) {
        // The low byte of the running value, xored with the input byte, picks the table entry. An
        // empty input gives 0, since the start value is inverted straight back.
        crc = kTable[(crc ^ pbyData[i]) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}
