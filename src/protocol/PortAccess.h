#pragma once
#include <sys/types.h>

#include <string>

#include "protocol/Wording.h"

// Who may open a serial device as it stands, and what the user can do about it: the hint after a port was
// refused for its access rights.

struct PortAccess {
    std::string device;              // "/dev/ttyUSB0"
    std::string owner;               // "root"
    std::string group;               // "dialout"
    mode_t mode = 0;                 // the permission bits
    bool userInGroup = false;        // the user is listed as a member of the group
    bool loginCarriesGroup = false;  // this process runs with the group
};

// The device's owner, group and mode, and the user's membership, as the system says now; the device alone
// when it cannot be looked at.
PortAccess ReadPortAccess(const std::string& device);

// What to do: join the group that may read and write it, log in again when the membership is newer than
// the login, or, where only the owner may open it, who that is.
Wording PortAccessHintWords(const PortAccess& access);
std::string PortAccessHint(const PortAccess& access);
