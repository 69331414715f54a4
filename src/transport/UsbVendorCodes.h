#pragma once
#include <cstdint>

// The vendor SCSI commands of the module's USB drive, shared by the host and the simulated module. Byte 0
// of every command block is the vendor operation code, byte 1 one of the sub-codes below.

constexpr uint8_t USB_VENDOR_OPCODE = 0xEF;
constexpr uint8_t USB_SEND_COMMAND = 0x11;
constexpr uint8_t USB_RECEIVE_RESPONSE = 0x12;
constexpr uint8_t USB_SEND_DATA = 0x13;
constexpr uint8_t USB_READ_DATA_BODY = 0x14;
constexpr uint8_t USB_RECEIVE_DATA_HEAD = 0x15;
constexpr uint8_t USB_READ_IMAGE = 0x16;
constexpr uint8_t USB_WRITE_IMAGE = 0x17;
constexpr uint8_t USB_WRITE_FIRMWARE = 0x18;

// What the module answers a poll with while it has nothing ready.
constexpr uint8_t USB_FILLER = 0xAF;
// Firmware moves in raw transfers of at most this many bytes.
constexpr uint32_t USB_FIRMWARE_CHUNK = 61440;
// An image of twice this size moves in two raw transfers of this size.
constexpr uint32_t USB_IMAGE_HALF = 0x9000;
