#pragma once
#include <cstdint>

#include "platform/ScsiBackend.h"

// Packets over the module's USB drive: a packet framed in g_packetBuffer is pushed with a data-out vendor
// command, and the answer is fetched by polling with data-in commands, which the module answers with
// filler bytes while it has nothing ready. Every operation returns true when the answer arrived whole and
// passed its check; the answer is then in g_packetBuffer.

constexpr uint32_t USB_POLL_INTERVAL_MS = 40;

// Most response polls for a command.
uint32_t UsbPollLimit(uint16_t wCmd);

bool UsbSendCommandPacket(ScsiBackend* hDevice, uint16_t wCmd);
bool UsbReceiveResponsePacket(ScsiBackend* hDevice, uint16_t wCmd);
bool UsbSendDataPacket(ScsiBackend* hDevice, uint16_t wCmd);
bool UsbReceiveDataPacket(ScsiBackend* hDevice, uint16_t wCmd);
