#pragma once
#include "station/PlanTable.h"

// One [[step]] of a plan file: its kind, name and on_fail, and the settings of its kind, every key checked.
// folder is the plan file's folder ("" or ending in '/'), against which relative file names resolve;
// number counts the steps from 1. Its mistakes go to mistakes; the step is of use only when there were none.
PlanStep ReadPlanStep(const toml::table& table, int number, const std::string& folder,
                      PlanMistakes& mistakes);
