// SPDX-License-Identifier: Apache-2.0
#pragma once
#include "operations/BuiltInModule.h"
#include "whorlix/Simulator.h"

namespace whorlix {

struct Simulator::State {
    BuiltInModule module;
};

}  // namespace whorlix
