/*
 * Holds the table of the module's parameters with their names, JSON keys, labels and accepted
 * ranges. Command-line text is turned into the value SetParam sends, and a baud-rate value is
 * turned back into its line rate, both through BaudRateTable.
 */
#include "cli/ModuleParams.h"

#include "cli/NumberText.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

namespace {

std::string RangeMessage(const char* what, int low, int high) {
    return std::string("Please input correct ") + what + "(" + std::to_string(low) + "~" +
           std::to_string(high) + ")";
}

std::string DeviceIdRefusal() {
    return RangeMessage("device id", 1, 255);
}
std::string SecurityLevelRefusal() {
    return RangeMessage("security level", 1, 5);
}
std::string DuplicationCheckRefusal() {
    return "Please input correct duplication check(0, 1)";
}
std::string BaudrateRefusal() {
    return RangeMessage("baudrate", 1, BAUD_RATE_COUNT);
}
std::string AutoLearnRefusal() {
    return "Please input correct auto learn(0, 1)";
}

}  // namespace

const ModuleParam kModuleParams[MODULE_PARAM_COUNT] = {
    {PARAM_DEVICE_ID, "device-id", "device_id", "Device ID", 1, 255, DeviceIdRefusal},
    {PARAM_SECURITY_LEVEL, "security-level", "security_level", "Security Level", 1, 5, SecurityLevelRefusal},
    {PARAM_DUPLICATION_CHECK, "duplication-check", "duplication_check", "Duplication Check", 0, 1,
     DuplicationCheckRefusal},
    {PARAM_BAUDRATE, "baudrate", "baudrate", "Baudrate", 1, BAUD_RATE_COUNT, BaudrateRefusal},
    {PARAM_AUTO_LEARN, "auto-learn", "auto_learn", "Auto Learn", 0, 1, AutoLearnRefusal},
};

const ModuleParam* FindModuleParam(const std::string& name) {
    for (const ModuleParam& param : kModuleParams) {
        // A parameter is found either by its command-line name or by the decimal text of its type,
        // so "security-level" and the type's number both select the same entry.
        if (name == param.name || name == std::to_string(param.type)) {
            return &param;
        }
    }
    return nullptr;
}

std::optional<uint32_t> ParamValueToSet(const ModuleParam& param, const std::string& text,
                                        std::string& refusal) {
    const std::optional<int64_t> value = ParseDecimal(text, 0, UINT32_MAX);
    if (!value) {
        refusal = "Please input correct value!";
        return std::nullopt;
    }
    // For the baud rate, a typed line rate is looked up first: a text equal to BaudRateTable[3]
    // gives 4, because the module takes the 1-based table position. A text that is no listed rate
    // falls through to the range check, so the position itself is also accepted.
    if (param.type == PARAM_BAUDRATE) {
        for (int i = 0; i < BAUD_RATE_COUNT; ++i) {
            if (BaudRateTable[i] == *value) {
                return static_cast<uint32_t>(i + 1);
            }
        }
    }
    // Every value is checked against low and high here, so a baud rate matched above never reaches
    // this check.
    if (*value < param.low || *value > param.high) {
        refusal = param.refusal();
        return std::nullopt;
    }
    return static_cast<uint32_t>(*value);
}

uint32_t BaudOfParamValue(uint32_t value) {
    // The value is a 1-based table position, so 1 reads BaudRateTable[0]; 0 and anything past
    // BAUD_RATE_COUNT give 0, which callers treat as no rate.
    return value >= 1 && value <= BAUD_RATE_COUNT ? BaudRateTable[value - 1] : 0;
}
