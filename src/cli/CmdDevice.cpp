// The module itself: connection test, information, serial number, standby, sensor adjustment, IAP mode.
#include <cstring>
#include <string>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/Output.h"
#include "cli/ParamReport.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

namespace {

// The device information text with its terminating zero byte.
constexpr int DEVICE_INFO_SIZE = 256;
// The serial number as it travels, and the zero byte that ends it as text.
constexpr int SN_BUFFER_SIZE = MODULE_SN_SIZE + 1;

const char kSuccess[] = "Result : Success";

}  // namespace

int RunTest(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("test");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    const int result = context.link.TestConnection();
    SetResult(report, result, kSuccess);
    if (result != 0) {
        report.text = "Fail in communicating with the device !";
    }
    return context.output.Emit(report);
}

int RunInfo(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("info");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    char info[DEVICE_INFO_SIZE] = {};
    int result = context.link.GetDeviceInfo(info, DEVICE_INFO_SIZE);
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    uint8_t serialNumber[SN_BUFFER_SIZE] = {};
    result = context.link.GetModuleSN(serialNumber);
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    const std::string infoText = ModuleText(info, sizeof(info));
    const std::string snText = ModuleText(serialNumber, sizeof(serialNumber));
    report.lines = {"Info : " + infoText, "SN : " + snText};
    report.fields.AddString("info", infoText).AddString("sn", snText);
    result = ReadAllParams(context.link, report);
    if (result != 0) {
        report.lines.clear();
        return Finish(context, report, result, kSuccess);
    }
    report.hasResult = true;
    report.text = std::string(kSuccess) + "\r\nInfo : " + infoText;
    return context.output.Emit(report);
}

int RunStandby(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("standby");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    return Finish(context, report, context.link.EnterStandby(), kSuccess);
}

int RunAdjustSensor(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("adjust-sensor");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    // The module may take many seconds: the request must be on screen first.
    context.output.Prompt("Please screen off sensor.\r\nAdjusting sensor...");
    return Finish(context, report, context.link.AdjustSensor(), "Adjust OK!");
}

int RunSnGet(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("sn get");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    uint8_t serialNumber[SN_BUFFER_SIZE] = {};
    const int result = context.link.GetModuleSN(serialNumber);
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    const std::string text = ModuleText(serialNumber, sizeof(serialNumber));
    SetResult(report, 0, std::string(kSuccess) + "\r\n");
    report.lines = {text};
    report.linesAreNotice = false;
    report.fields.AddString("sn", text);
    return context.output.Emit(report);
}

int RunSnSet(CliContext& context, const CommandArgs& args) {
    CliReport report("sn set");
    // The text on the command line is in the system's character set already, as the module takes it.
    const std::string& serialNumber = args.Arguments()[0];
    if (CharacterCount(serialNumber) > MODULE_SN_SIZE || serialNumber.size() > MODULE_SN_SIZE) {
        std::string why = "Please input SN less than " + std::to_string(MODULE_SN_SIZE) + " letters!";
        if (serialNumber.size() > CharacterCount(serialNumber)) {
            why += " (" + std::to_string(serialNumber.size()) + " bytes; at most 16)";
        }
        return Refuse(context, report, CLI_EXIT_USAGE, why);
    }
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    uint8_t bytes[SN_BUFFER_SIZE] = {};
    std::memcpy(bytes, serialNumber.data(), serialNumber.size());
    report.fields.AddString("sn", NarrowToUtf8(serialNumber));
    return Finish(context, report, context.link.SetModuleSN(bytes), kSuccess);
}

int RunIap(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("iap");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    return Finish(context, report, context.link.EnterIapMode(), kSuccess);
}
