/*
 * Sums the bytes in 32 bits and keeps the low 16, wrapping modulo 65536.
 */
#include "protocol/PacketFormat.h"

uint16_t PacketChecksum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return static_cast<uint16_t>(sum);
}
