#pragma once
#include <cstddef>
#include <cstdint>

// The CRC-32 of zlib, PNG and Ethernet (reflected polynomial 0xEDB88320, start and final inversion): the
// checksum a backup file keeps beside each template, so that any program can check it with its own copy.
uint32_t Crc32(const uint8_t* pbyData, size_t nCount);
