#pragma once
#include <cstdint>

#include "platform/ScsiBackend.h"

// Finds the module answering to byDstId among the drives of the current drive source and stores its
// handle in hDevice; drives that do not answer are closed again. hDevice is left unchanged on failure.
bool UsbFindDevice(UsbHandle& hDevice, uint8_t byDstId);
