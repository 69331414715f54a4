#pragma once

// The port name that reaches the built-in simulated module, in the windows' port list and on the command
// line.
constexpr char BUILT_IN_MODULE_PORT[] = "Simulator";
