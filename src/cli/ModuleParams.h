#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The module's five parameters by the names the command line uses, with the ranges the window accepts.
struct ModuleParam {
    uint8_t type;         // as SetParam and GetParam send it
    const char* name;     // "security-level"
    const char* jsonKey;  // "security_level"
    const char* label;    // the window's name, "Security Level"
    int low;
    int high;
    std::string (*refusal)();  // the window's message for a value out of range
};

constexpr int MODULE_PARAM_COUNT = 5;
extern const ModuleParam kModuleParams[MODULE_PARAM_COUNT];

// The parameter of the name or of its number (0 to 4); null for anything else.
const ModuleParam* FindModuleParam(const std::string& name);

// The value to send for the text: a decimal number in the parameter's range, and for the baud rate also
// the rate itself. Nothing with `refusal` set to the window's message otherwise.
std::optional<uint32_t> ParamValueToSet(const ModuleParam& param, const std::string& text,
                                        std::string& refusal);

// The line rate of a baud-rate value 1 to 8; 0 for any other value.
uint32_t BaudOfParamValue(uint32_t value);
