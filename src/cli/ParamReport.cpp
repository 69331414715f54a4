#include "cli/ParamReport.h"

#include <string>
#include <vector>

#include "cli/ModuleParams.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

int ReadAllParams(CCommunication& link, CliReport& report) {
    JsonObject params;
    std::vector<std::string> lines;
    uint32_t baud = 0;
    for (const ModuleParam& param : kModuleParams) {
        uint32_t value = 0;
        const int result = link.GetParam(param.type, &value);
        if (result != 0) {
            return result;
        }
        params.AddInt(param.jsonKey, value);
        std::string line = std::string(param.label) + " : " + std::to_string(value);
        if (param.type == PARAM_BAUDRATE && BaudOfParamValue(value) != 0) {
            baud = BaudOfParamValue(value);
            line += " (" + std::to_string(baud) + ")";
        }
        lines.push_back(line);
    }
    report.lines.insert(report.lines.end(), lines.begin(), lines.end());
    report.fields.AddObject("params", params);
    if (baud != 0) {
        report.fields.AddInt("baud", baud);
    }
    return 0;
}
