#pragma once
#include <cstdint>
#include <string>

#include "protocol/UsbDiscovery.h"

// Why a port or the module's drive could not be opened, in words, and what the user can do about it. The
// window's message box shows it as one line below its own text; the command-line tool puts the same words
// into its one error line.

struct OpenFailureReason {
    std::string reason;  // "/dev/ttyS2: Permission denied"
    std::string hint;    // what to do; may be empty
};

// The serial driver's result number (an errno or one of the driver's own numbers) as text.
std::string SerialErrorText(int32_t nError);

// The hint for an errno, or empty when there is none to give. bUsb: the port is the module's drive.
std::string OpenFailureHint(int nErrno, bool bUsb);

// A serial port at the device path that failed with the driver's result number.
OpenFailureReason SerialOpenFailureReason(const std::string& devicePath, int32_t nError);

// No module found on USB: what each drive did, as far as the discovery report tells.
OpenFailureReason UsbOpenFailureReason(const UsbDiscoveryReport& report, uint8_t byDstId);

// The line the message box adds below its text: "/dev/ttyS2: Permission denied. Your user needs ...".
std::string OpenFailureLine(const OpenFailureReason& why);

// The command-line tool's one line: "Failed to open COM3 port! (/dev/ttyS2: Permission denied) Your ...".
// Only the first line of boxText is taken.
std::string OpenFailureOneLine(const std::string& boxText, const OpenFailureReason& why);
