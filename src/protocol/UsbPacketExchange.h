#pragma once
#include <cstdint>

#include "platform/ScsiBackend.h"
#include "protocol/LinkState.h"

// Packets over the module's USB drive: a packet framed in the link's packet buffer is pushed with a
// data-out vendor command, and the answer is fetched by polling with data-in commands, which the module
// answers with filler bytes while it has nothing ready. Every operation returns true when the answer
// arrived whole and passed its check; the answer is then in the link's packet buffer. A response to
// another command (one that came late) is passed over and the polls go on, within the same limit.

constexpr uint32_t USB_POLL_INTERVAL_MS = 40;

// Most response polls for a command.
uint32_t UsbPollLimit(const LinkState& link, uint16_t wCmd);

bool UsbSendCommandPacket(LinkState& link, ScsiBackend* hDevice, uint16_t wCmd);
bool UsbReceiveResponsePacket(LinkState& link, ScsiBackend* hDevice, uint16_t wCmd);
bool UsbSendDataPacket(LinkState& link, ScsiBackend* hDevice, uint16_t wCmd);
bool UsbReceiveDataPacket(LinkState& link, ScsiBackend* hDevice, uint16_t wCmd);
