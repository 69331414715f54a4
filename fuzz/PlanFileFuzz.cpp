// Plan files through their reader: whatever a file holds, the reader either gives a plan and no mistake, or
// no plan and at least one mistake, each with a line inside the file.
//
// Input: the file's text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "station/PlanFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const PlanLoad load = ParsePlanText(text, "fuzz.toml");
    if (load.plan.has_value() == !load.errors.empty()) {
        std::fprintf(stderr, "plan file: a plan and %zu mistakes\n", load.errors.size());
        std::abort();
    }
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    for (const PlanError& error : load.errors) {
        if (error.line < 0 || error.line > lines + 1) {
            std::fprintf(stderr, "plan file: a mistake at line %d of %d\n", error.line, lines);
            std::abort();
        }
    }
    return 0;
}
