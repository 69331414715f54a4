#pragma once
#include <cstdint>
#include <string>

#include "protocol/Wording.h"

// What failed when a link could not open, send or receive: handed back as a value, never shown. The window
// turns one with a text into its message box; the command-line tool into its one line with the hint.

enum class LinkFailureKind {
    None,
    PortNotOpened,   // the serial port would not open or take its settings
    ModuleNotFound,  // no drive answered as the module on USB
    SendFailed,      // a packet could not be written out whole
    NoAnswer,        // nothing, or not all of an answer, came within the time-out
    BadAnswer,       // an answer failed its checks (prefix, checksum, command, size)
    FrameRefused,    // the packet to send does not fit a packet (a caller's mistake; nothing was sent)
    Stopped,         // a stop was asked for while the link waited: the exchange was abandoned
};

struct LinkFailure {
    LinkFailureKind kind = LinkFailureKind::None;
    // The system's reason: the serial driver's result number or an errno, and the same in words with the
    // device it concerns ("/dev/ttyS2: Permission denied"); 0 and empty where the system gave none.
    int32_t systemError = 0;
    std::string reason;
    // What the user can do about it; may be empty.
    std::string hint;
    // The message box the window shows for it, in the window's words; an empty text shows none.
    std::string text;
    // The line below the box's first line, in parts, for the window to put into its language: the reason
    // and the hint of an open that failed. Empty when the box has none.
    Wording line;
    std::string caption;
    unsigned boxFlags = 0;

    explicit operator bool() const { return kind != LinkFailureKind::None; }
};

// A failure of the kind with the system's result number (the serial driver's or an errno; 0 for none) and
// its reason in words, and no message box.
LinkFailure MakeLinkFailure(LinkFailureKind kind, int32_t systemError = 0);

// "no answer", "bad answer", ...: the kind in a few words.
const char* LinkFailureKindName(LinkFailureKind kind);
