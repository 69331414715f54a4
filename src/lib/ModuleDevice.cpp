// SPDX-License-Identifier: Apache-2.0
// The module itself: whether it answers, what it says of itself, its parameters, its sensor and firmware.
#include "lib/Operate.h"
#include "operations/Device.h"
#include "operations/FieldText.h"
#include "operations/Firmware.h"
#include "operations/Params.h"
#include "protocol/Commands.h"
#include "store/FirmwareFile.h"

namespace whorlix {

using namespace libwhorlix;

Status Module::TestConnection() {
    return Operate<void>(m_state.get(), [](State& s) { return StatusOf(s, ::TestConnection(s.link)); });
}

// Makes two requests, device info and then the serial number. If either fails, its error is
// returned and neither result is given.
Result<DeviceInfo> Module::ReadDeviceInfo() {
    return Operate<DeviceInfo>(m_state.get(), [](State& s) -> Result<DeviceInfo> {
        const DeviceInfoOutcome info = ::ReadDeviceInfo(s.link);
        if (!info.Ok()) {
            return ErrorOf(s, info);
        }
        const SerialNumberOutcome serial = ReadSerialNumber(s.link);
        if (!serial.Ok()) {
            return ErrorOf(s, serial);
        }
        return DeviceInfo{info.info, serial.serialNumber};
    });
}

Status Module::WriteSerialNumber(const std::string& serialNumber) {
    return Operate<void>(m_state.get(), [&serialNumber](State& s) -> Status {
        // The bytes go to the module as they are given.
        if (const std::optional<TextTooLong> tooLong = SerialNumberTooLong(serialNumber)) {
            // A serial number that is too long is refused before anything is sent. When the check
            // reports the offending bytes, they are appended to the message.
            return MakeError(ErrorKind::Argument, 0,
                             tooLong->text + (tooLong->bytes.empty() ? "" : " " + tooLong->bytes));
        }
        return StatusOf(s, ::WriteSerialNumber(s.link, serialNumber));
    });
}

// Reads the whole parameter table at once and picks five entries by index. baud is the rate
// derived from the raw baud-rate value.
Result<Parameters> Module::ReadParameters() {
    return Operate<Parameters>(m_state.get(), [](State& s) -> Result<Parameters> {
        const ParamsOutcome read = ReadAllParams(s.link);
        if (!read.Ok()) {
            return ErrorOf(s, read);
        }
        Parameters params;
        params.deviceId = read.values[PARAM_DEVICE_ID];
        params.securityLevel = read.values[PARAM_SECURITY_LEVEL];
        params.duplicationCheck = read.values[PARAM_DUPLICATION_CHECK];
        params.baudRate = read.values[PARAM_BAUDRATE];
        params.autoLearn = read.values[PARAM_AUTO_LEARN];
        params.baud = BaudOfParamValue(params.baudRate);
        return params;
    });
}

// Looks the parameter up by its numeric value and checks the value before writing. The port is
// passed so the link can follow a baud change.
Status Module::SetParameter(Parameter parameter, uint32_t value) {
    return Operate<void>(m_state.get(), [parameter, value](State& s) -> Status {
        const ModuleParam* param = ModuleParamOfType(static_cast<int>(parameter));
        if (param == nullptr) {
            return MakeError(ErrorKind::Argument, 0, "no such parameter");
        }
        if (const std::optional<std::string> refusal = ParamValueRefusal(*param, value)) {
            return MakeError(ErrorKind::Argument, 0, *refusal);
        }
        const ParamSetOutcome set = WriteParam(s.link, *param, value, s.port, true);
        if (!set.Ok()) {
            return ErrorOf(s, set);
        }
        // After a successful write, the result depends on the baud follow-up. Not needed or
        // followed means success. A port that will not open, or a module silent at the new rate,
        // is a link failure even though the module took the value.
        switch (set.follow) {
            case BaudFollow::NotNeeded:
            case BaudFollow::Followed:
                return {};
            case BaudFollow::PortNotOpened:
                return MakeError(ErrorKind::LinkFailed, 0,
                                 "the module took the new baud rate, but the port does not open at it");
            case BaudFollow::NoAnswer:
                return MakeError(ErrorKind::LinkFailed, 0,
                                 "the module took the new baud rate, but does not answer at it");
        }
        return {};
    });
}

Status Module::AdjustSensor(const Events& events) {
    // Prompts and progress reach the caller's events through an EventSink.
    return Operate<void>(m_state.get(), [&events](State& s) {
        EventSink sink(events);
        return StatusOf(s, ::AdjustSensor(s.link, sink));
    });
}

Status Module::EnterStandby() {
    return Operate<void>(m_state.get(), [](State& s) { return StatusOf(s, ::EnterStandby(s.link)); });
}

Status Module::UpgradeFirmware(const std::string& path, const Events& events) {
    // The firmware file is read and checked before the module is touched. Progress arrives through
    // the TransferProgress window while it is in scope, and the upgrade takes the state's stop
    // token.
    return Operate<void>(m_state.get(), [&path, &events](State& s) -> Status {
        FirmwareImage image;
        const FirmwareFileStatus read = ReadFirmwareFile(path, image);
        if (read != FirmwareFileStatus::Ok) {
            return MakeError(ErrorKind::File, 0, path + ": " + FirmwareFileMessage(read));
        }
        const TransferProgress progress(s, events);
        return StatusOf(s, ::UpgradeFirmware(s.link, image, TokenOf(s)));
    });
}

}  // namespace whorlix
