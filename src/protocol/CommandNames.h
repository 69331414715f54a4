#pragma once
#include <cstdint>

// The name of a command code as the device link calls it ("GetUserCount"); null for a code that is not a
// command of either edition.
const char* CommandName(uint16_t wCmd);
