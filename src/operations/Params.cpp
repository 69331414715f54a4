/*
 * Holds the table of the module's five parameters and looks entries up by name, number or type. It
 * checks a value against an entry's inclusive range and converts baud-rate values to line rates
 * and back. Reading and writing go through the link. After the module takes a new baud rate,
 * WriteParam reopens the serial port at that rate so the link keeps reaching it.
 */
#include "operations/Params.h"

#include "operations/Conclude.h"
#include "operations/Texts.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

// The baud rate's range, 1 to BAUD_RATE_COUNT, is what lets BaudOfParamValue index BaudRateTable
// with value - 1.
const ModuleParam kModuleParams[MODULE_PARAM_COUNT] = {
    {PARAM_DEVICE_ID, "device-id", "device_id", "Device ID", "device id", 1, 255},
    {PARAM_SECURITY_LEVEL, "security-level", "security_level", "Security Level", "security level", 1, 5},
    {PARAM_DUPLICATION_CHECK, "duplication-check", "duplication_check", "Duplication Check",
     "duplication check", 0, 1},
    {PARAM_BAUDRATE, "baudrate", "baudrate", "Baudrate", "baudrate", 1, BAUD_RATE_COUNT},
    {PARAM_AUTO_LEARN, "auto-learn", "auto_learn", "Auto Learn", "auto learn", 0, 1},
};

const ModuleParam* FindModuleParam(const std::string& name) {
    for (const ModuleParam& param : kModuleParams) {
        // std::to_string promotes the uint8_t type to int. The match is therefore on its decimal
        // text, such as "3", not on a character.
        if (name == param.name || name == std::to_string(param.type)) {
            return &param;
        }
    }
    return nullptr;
}

const ModuleParam* ModuleParamOfType(int type) {
    for (const ModuleParam& param : kModuleParams) {
        if (param.type == type) {
            return &param;
        }
    }
    return nullptr;
}

std::optional<std::string> ParamValueRefusal(const ModuleParam& param, int64_t value) {
    // Both ends are inclusive, so security level 1 and 5 pass and 6 is refused.
    if (value >= param.low && value <= param.high) {
        return std::nullopt;
    }
    // A switch lists its two values; a range gives its ends.
    const std::string range = param.low == 0 && param.high == 1
                                  ? "0, 1"
                                  : std::to_string(param.low) + "~" + std::to_string(param.high);
    // Security level 7 gives "Please input correct security level(1~5)". Duplication check 2 gives
    // "Please input correct duplication check(0, 1)".
    return std::string("Please input correct ") + param.what + "(" + range + ")";
}

uint32_t BaudOfParamValue(uint32_t value) {
    // Value 1 maps to BaudRateTable[0]. A value of 0, or one above BAUD_RATE_COUNT, gives 0
    // instead of reading outside the table.
    return value >= 1 && value <= BAUD_RATE_COUNT ? BaudRateTable[value - 1] : 0;
}

uint32_t ParamValueOfBaud(int64_t rate) {
    // The + 1 turns the table's 0-based index into the parameter's 1-based value.
    return static_cast<uint32_t>(BaudIndexOfRate(rate) + 1);
}

ParamOutcome ReadParam(CCommunication& link, const ModuleParam& param) {
    ParamOutcome outcome;
    const int result = link.GetParam(param.type, &outcome.value);
    return Conclude(outcome, ResultOutcome(result, texts::SUCCESS));
}

ParamsOutcome ReadAllParams(CCommunication& link) {
    ParamsOutcome outcome;
    for (int i = 0; i < MODULE_PARAM_COUNT; ++i) {
        // Each value goes straight into its slot. After a failure, the slots read before it keep
        // their values and the rest stay 0.
        const int result = link.GetParam(kModuleParams[i].type, &outcome.values[static_cast<size_t>(i)]);
        if (result != 0) {
            return Conclude(outcome, ResultOutcome(result, ""));
        }
    }
    return Conclude(outcome, ResultOutcome(0, texts::SUCCESS));
}

ParamSetOutcome WriteParam(CCommunication& link, const ModuleParam& param, uint32_t value,
                           const std::string& portName, bool confirm) {
    ParamSetOutcome outcome;
    // The setting's result decides the kind and text. Reopening the port below only sets follow
    // and baud.
    Conclude(outcome, ResultOutcome(link.SetParam(param.type, value), texts::SUCCESS));
    const uint32_t baud = BaudOfParamValue(value);
    // The link's own mode decides: the module answers on the line it was reached by.
    if (!outcome.Ok() || param.type != PARAM_BAUDRATE || link.IsUsb() || baud == 0) {
        return outcome;
    }
    outcome.baud = baud;
    // baud is nonzero here, so value lies in 1 to BAUD_RATE_COUNT and this index is 0-based.
    const int baudIndex = static_cast<int>(value) - 1;
    if (link.OpenConnection(COMM_MODE_SERIAL, portName, baudIndex, 0, 0) != OPEN_OK) {
        outcome.follow = BaudFollow::PortNotOpened;
    } else if (confirm && link.TestConnection() != 0) {
        outcome.follow = BaudFollow::NoAnswer;
    } else {
        outcome.follow = BaudFollow::Followed;
    }
    return outcome;
}
