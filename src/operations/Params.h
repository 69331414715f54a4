#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "operations/Outcome.h"

class CCommunication;

// The module's five parameters: the names the command line knows them by, the window's labels, the values
// each takes, and reading and writing them.

struct ModuleParam {
    uint8_t type;         // as SetParam and GetParam send it
    const char* name;     // "security-level"
    const char* jsonKey;  // "security_level"
    const char* label;    // the window's name, "Security Level"
    const char* what;     // as the refusal of a value names it, "security level"
    int low;
    int high;
};

constexpr int MODULE_PARAM_COUNT = 5;
// In the order of their types, 0 to 4.
extern const ModuleParam kModuleParams[MODULE_PARAM_COUNT];

// The parameter of the name or of its number (0 to 4); null for anything else.
const ModuleParam* FindModuleParam(const std::string& name);
// The parameter of the type; null for none.
const ModuleParam* ModuleParamOfType(int type);

// Nothing for a value in the parameter's range; otherwise the message that refuses it
// ("Please input correct security level(1~5)").
std::optional<std::string> ParamValueRefusal(const ModuleParam& param, int64_t value);

// The line rate of a baud-rate value 1 to 8; 0 for any other value.
uint32_t BaudOfParamValue(uint32_t value);
// The baud-rate value (1 to 8) of a line rate of the table; 0 for any other rate.
uint32_t ParamValueOfBaud(int64_t rate);

struct ParamOutcome : Outcome {
    uint32_t value = 0;
};

ParamOutcome ReadParam(CCommunication& link, const ModuleParam& param);

// Every parameter's value, by type.
using ParamValues = std::array<uint32_t, MODULE_PARAM_COUNT>;

struct ParamsOutcome : Outcome {
    ParamValues values{};
};

// Reads the parameters in the order of their types; the first failure ends it.
ParamsOutcome ReadAllParams(CCommunication& link);

// What became of the serial link after the module took a new baud rate.
enum class BaudFollow {
    NotNeeded,      // another parameter, a refusal, or a link over USB
    Followed,       // the port was opened again at the new rate
    PortNotOpened,  // the port would not open at the new rate
    NoAnswer,       // the port opened, but the module did not answer the test there
};

struct ParamSetOutcome : Outcome {
    BaudFollow follow = BaudFollow::NotNeeded;
    uint32_t baud = 0;  // the new line rate, when the link followed it
};

// Sends the value. When the module took a new baud rate over the serial line, the link follows it: the port
// of portName opens again at the new rate, addressing device ID 0 from then on; with confirm, a connection
// test asks whether the module answers there. The outcome's kind and text are those of the setting.
ParamSetOutcome WriteParam(CCommunication& link, const ModuleParam& param, uint32_t value,
                           const std::string& portName, bool confirm);
