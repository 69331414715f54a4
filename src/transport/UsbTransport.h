#pragma once
#include <cstdint>

#include "platform/ScsiBackend.h"

// The module's USB path: it shows up as a removable disk or CD-ROM drive that takes vendor commands
// (operation code 0xEF). Packets are pushed with data-out commands and fetched by polling with data-in
// commands, which the module answers with filler bytes 0xAF while it has nothing ready. Images and
// firmware move as raw transfers. Every operation returns true on success and shows nothing.

constexpr uint8_t USB_VENDOR_OPCODE = 0xEF;
constexpr uint8_t USB_SEND_COMMAND = 0x11;
constexpr uint8_t USB_RECEIVE_RESPONSE = 0x12;
constexpr uint8_t USB_SEND_DATA = 0x13;
constexpr uint8_t USB_READ_DATA_BODY = 0x14;
constexpr uint8_t USB_RECEIVE_DATA_HEAD = 0x15;
constexpr uint8_t USB_READ_IMAGE = 0x16;
constexpr uint8_t USB_WRITE_IMAGE = 0x17;
constexpr uint8_t USB_WRITE_FIRMWARE = 0x18;

constexpr uint8_t USB_FILLER = 0xAF;
constexpr uint32_t USB_POLL_INTERVAL_MS = 40;
constexpr uint32_t USB_FIRMWARE_CHUNK = 61440;
constexpr uint32_t USB_IMAGE_HALF = 0x9000;

// Most response polls for a command.
uint32_t UsbPollLimit(uint16_t wCmd);

bool ScsiPassThroughIn(ScsiBackend* hDevice, const uint8_t (&cdb)[6], uint8_t* pBuffer, uint32_t* pdwCount,
                       uint32_t dwTimeoutSeconds);
bool ScsiPassThroughOut(ScsiBackend* hDevice, const uint8_t (&cdb)[6], const uint8_t* pBuffer, uint32_t dwCount,
                        uint32_t dwTimeoutSeconds);

bool UsbSendCommandPacket(ScsiBackend* hDevice, uint16_t wCmd);
bool UsbReceiveResponsePacket(ScsiBackend* hDevice, uint16_t wCmd);
bool UsbSendDataPacket(ScsiBackend* hDevice, uint16_t wCmd);
bool UsbReceiveDataPacket(ScsiBackend* hDevice, uint16_t wCmd);
bool UsbReadDataBody(ScsiBackend* hDevice, uint8_t* pBuffer, uint32_t dwCount);
// pBuffer holds at least nSize bytes; the caller checks the announced size against its buffer first.
bool UsbReadImage(ScsiBackend* hDevice, uint8_t* pBuffer, int32_t nSize, uint8_t byImageType);
bool UsbWriteImage(ScsiBackend* hDevice, const uint8_t* pBuffer, int32_t nSize);
bool UsbWriteFirmware(ScsiBackend* hDevice, const uint8_t* pBuffer, uint32_t dwSize);

// Finds the module answering to byDstId among the drives of the current drive source and stores its
// handle in hDevice; drives that do not answer are closed again. hDevice is left unchanged on failure.
bool UsbFindDevice(UsbHandle& hDevice, uint8_t byDstId);
