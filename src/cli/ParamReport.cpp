/*
 * Writes the module's parameters into a report, both as a labelled plain line each and as a
 * "params" JSON object. It adds a "baud" field when the baud-rate value maps to a line rate.
 */
#include "cli/ParamReport.h"

#include <string>

#include "protocol/Commands.h"

void AddParams(CliReport& report, const ParamValues& values) {
    JsonObject params;
    uint32_t baud = 0;
    // values is read by the same index as kModuleParams, so it has to hold the parameters in the
    // table's order.
    for (int i = 0; i < MODULE_PARAM_COUNT; ++i) {
        const ModuleParam& param = kModuleParams[i];
        const uint32_t value = values[static_cast<size_t>(i)];
        params.AddInt(param.jsonKey, value);
        std::string line = std::string(param.label) + " : " + std::to_string(value);
        // A baud value that maps to no rate is printed bare, and no "baud" key is added.
        if (param.type == PARAM_BAUDRATE && BaudOfParamValue(value) != 0) {
            baud = BaudOfParamValue(value);
            line += " (" + std::to_string(baud) + ")";
        }
        report.lines.push_back(line);
    }
    report.fields.AddObject("params", params);
    if (baud != 0) {
        report.fields.AddInt("baud", baud);
    }
}
