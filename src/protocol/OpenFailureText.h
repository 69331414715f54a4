#pragma once
#include <cstdint>
#include <string>

#include "protocol/LinkFailure.h"
#include "protocol/UsbDiscovery.h"
#include "protocol/Wording.h"

// Why a port or the module's drive could not be opened, in words, and what the user can do about it. The
// window's message box shows it as one line below its own text, in the window's language; the
// command-line tool puts the same words, in English, into its one error line.

struct OpenFailureReason {
    std::string reason;  // "/dev/ttyS2: Permission denied"
    std::string hint;    // what to do; may be empty
    // The same in parts, for a window to put into its language.
    Wording reasonWords;
    Wording hintWords;
};

// The serial driver's result number (an errno or one of the driver's own numbers) as text.
Wording SerialErrorWords(int32_t nError);
std::string SerialErrorText(int32_t nError);

// The hint for an errno, or empty when there is none to give. bUsb: the port is the module's drive.
Wording OpenFailureHintWords(int nErrno, bool bUsb);
std::string OpenFailureHint(int nErrno, bool bUsb);

// A serial port at the device path that failed with the driver's result number.
OpenFailureReason SerialOpenFailureReason(const std::string& devicePath, int32_t nError);

// No module found on USB: what each drive did, as far as the discovery report tells.
OpenFailureReason UsbOpenFailureReason(const UsbDiscoveryReport& report, uint8_t byDstId);

// The line the message box adds below its text: "/dev/ttyS2: Permission denied. Your user needs ...".
Wording OpenFailureLineWords(const OpenFailureReason& why);
// That line spelled, through the translator when one is given; it begins with a capital.
std::string SpellOpenFailureLine(const Wording& line, const Wording::Translator& translate = nullptr);
std::string OpenFailureLine(const OpenFailureReason& why);

// The message box's text for a failure: its first line as the link wrote it and, for an open that failed,
// the line below it through the translator.
std::string FailureBoxText(const LinkFailure& failure, const Wording::Translator& translate);

// The command-line tool's one line: "Failed to open COM3 port! (/dev/ttyS2: Permission denied) Your ...".
// Only the first line of boxText is taken.
std::string OpenFailureOneLine(const std::string& boxText, const OpenFailureReason& why);
