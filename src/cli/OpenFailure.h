#pragma once
#include <cstdint>
#include <string>

// Why a port could not be opened, in words, and what the user can do about it.

// The serial driver's result number (an errno or one of the driver's own numbers) as text.
std::string SerialErrorText(int32_t nError);

// The hint for an errno, or empty when there is none to give. bUsb: the port is the module's drive.
std::string OpenFailureHint(int nErrno, bool bUsb);

// "Failed to open COM3 port! (/dev/ttyS2: Permission denied) Your user ...": one line.
std::string SerialOpenFailure(const std::string& boxText, const std::string& devicePath, int32_t nError);
