#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ScsiBackend.h"

// Finds the module answering to byDstId among the drives of the current drive source and stores its
// handle in hDevice; drives that do not answer are closed again. hDevice is left unchanged on failure.
bool UsbFindDevice(UsbHandle& hDevice, uint8_t byDstId);

// The names of every drive of the current drive source at which a module answers to byDstId, in the order
// discovery tries them. Each drive is closed again.
std::vector<std::string> UsbListModuleDrives(uint8_t byDstId);
