#pragma once
#include <cstdint>
#include <vector>

// Packets as a module sends them, framed by the test itself so that the host's framing is checked
// against an independent encoder.
std::vector<uint8_t> ResponseBytes(uint16_t command, uint8_t source, uint8_t destination, uint16_t result,
                                   const std::vector<uint8_t>& values = {});
std::vector<uint8_t> ResponseDataBytes(uint16_t command, uint8_t source, uint8_t destination, uint16_t result,
                                       const std::vector<uint8_t>& values = {});
