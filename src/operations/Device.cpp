/*
 * Wraps the link's device commands as outcomes. Each function sends one command and turns its
 * result code into an Outcome with a display text; reads convert the module's fixed-size field
 * into a string through FieldText. ReadModuleSummary chains the information, serial number and
 * parameter reads, stopping at the first failure. WriteSerialNumber checks the length with
 * SerialNumberTooLong before anything is sent.
 */
#include "operations/Device.h"

#include "operations/Conclude.h"
#include "operations/Texts.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

namespace {

// The device information text with its terminating zero byte.
constexpr int DEVICE_INFO_SIZE = 256;

}  // namespace

Outcome TestConnection(CCommunication& link) {
    Outcome outcome = ResultOutcome(link.TestConnection(), texts::SUCCESS);
    // On any failure the text is replaced by TEST_FAILED, so the text from ResultOutcome is not
    // kept.
    if (!outcome.Ok()) {
        outcome.text = texts::TEST_FAILED;
    }
    return outcome;
}

DeviceInfoOutcome ReadDeviceInfo(CCommunication& link) {
    DeviceInfoOutcome outcome;
    // The buffer is zero-filled, so its bytes are defined even where the module writes fewer than
    // 256.
    char info[DEVICE_INFO_SIZE] = {};
    const int result = link.GetDeviceInfo(info, DEVICE_INFO_SIZE);
    if (result == 0) {
        // FieldText is given the whole buffer, not a length the module reported.
        outcome.info = FieldText(reinterpret_cast<const uint8_t*>(info), sizeof(info));
    }
    return Conclude(outcome, ResultOutcome(result, std::string(texts::SUCCESS) + "\r\n" + texts::DEVICE_INFO +
                                                       outcome.info));
}

SerialNumberOutcome ReadSerialNumber(CCommunication& link) {
    SerialNumberOutcome outcome;
    uint8_t serialNumber[MODULE_SN_SIZE] = {};
    const int result = link.GetModuleSN(serialNumber);
    if (result == 0) {
        outcome.serialNumber = FieldText(serialNumber, sizeof(serialNumber));
    }
    // The serial number stays in its field only; the text is just the success line.
    return Conclude(outcome, ResultOutcome(result, std::string(texts::SUCCESS) + "\r\n"));
}

std::optional<TextTooLong> SerialNumberTooLong(const std::string& narrow) {
    return FieldTextTooLong(narrow, "SN", MODULE_SN_SIZE);
}

Outcome WriteSerialNumber(CCommunication& link, const std::string& narrow) {
    if (const std::optional<TextTooLong> tooLong = SerialNumberTooLong(narrow)) {
        // A serial number that is too long is declined with the checker's text, and no command
        // goes to the module.
        return DeclinedOutcome(tooLong->text);
    }
    uint8_t serialNumber[MODULE_SN_SIZE];
    PutFieldText(narrow, serialNumber, sizeof(serialNumber));
    return ResultOutcome(link.SetModuleSN(serialNumber), texts::SUCCESS);
}

ModuleSummaryOutcome ReadModuleSummary(CCommunication& link) {
    ModuleSummaryOutcome outcome;
    const DeviceInfoOutcome info = ReadDeviceInfo(link);
    if (!info.Ok()) {
        // Conclude copies the failed step's kind, result and text, while the values read before it
        // stay in place.
        return Conclude(outcome, info);
    }
    outcome.info = info.info;
    const SerialNumberOutcome serialNumber = ReadSerialNumber(link);
    if (!serialNumber.Ok()) {
        return Conclude(outcome, serialNumber);
    }
    outcome.serialNumber = serialNumber.serialNumber;
    const ParamsOutcome params = ReadAllParams(link);
    if (!params.Ok()) {
        return Conclude(outcome, params);
    }
    outcome.params = params.values;
    // On success the summary takes its text from the information read.
    return Conclude(outcome, info);
}

Outcome EnterStandby(CCommunication& link) {
    return ResultOutcome(link.EnterStandby(), texts::SUCCESS);
}

Outcome AdjustSensor(CCommunication& link, OperationSink& sink) {
    // The prompt is sent before AdjustSensor blocks on the module.
    sink.Prompt(texts::ADJUSTING_SENSOR);
    return ResultOutcome(link.AdjustSensor(), texts::ADJUST_OK);
}

Outcome EnterIapMode(CCommunication& link) {
    return ResultOutcome(link.EnterIapMode(), texts::SUCCESS);
}
