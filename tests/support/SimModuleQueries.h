#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/SimModule.h"

// The IDs that hold a template on the simulated module, ascending.
inline std::vector<int> EnrolledIds(const SimModule& module) {
    std::vector<int> ids;
    for (int id = 1; id <= module.Capacity(); ++id) {
        if (module.TemplateState(id) != SimSlot::Empty) {
            ids.push_back(id);
        }
    }
    return ids;
}

// Whether the simulated module has taken in the command since it was made.
inline bool Received(const SimModule& module, uint16_t command) {
    const std::vector<uint16_t> commands = module.ReceivedCommands();
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}
