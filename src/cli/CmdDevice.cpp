// The module itself: connection test, information, serial number, standby, sensor adjustment, IAP mode.
#include <functional>
#include <string>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/LinkSession.h"
#include "cli/OperationReport.h"
#include "cli/Output.h"
#include "cli/ParamReport.h"
#include "operations/Device.h"
#include "operations/Texts.h"

namespace {

// Connects, then runs the operation and reports its outcome.
int RunOperation(CliContext& context, CliReport& report, const std::function<Outcome()>& operation) {
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    return context.output.Emit(SetOutcome(report, operation()));
}

}  // namespace

int RunTest(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("test");
    return RunOperation(context, report, [&context] { return TestConnection(context.link); });
}

int RunInfo(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("info");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    UseSystemCharacterSet();
    const ModuleSummaryOutcome outcome = ReadModuleSummary(context.link);
    if (outcome.info && outcome.serialNumber) {
        report.fields.AddString("info", *outcome.info).AddString("sn", *outcome.serialNumber);
    }
    if (!outcome.Ok()) {
        return context.output.Emit(SetOutcome(report, outcome));
    }
    // The capacity is found by what the protocol defines, not read from the information text.
    const CapacityOutcome& capacity = context.session.Capacity();
    if (!capacity.Ok()) {
        return Finish(context, report, capacity.result, "");
    }
    report.lines = {texts::DEVICE_INFO + *outcome.info, "SN : " + *outcome.serialNumber,
                    ReportCapacity(report, capacity)};
    AddParams(report, outcome.params);
    report.hasResult = true;
    report.text = outcome.text;
    return context.output.Emit(report);
}

int RunStandby(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("standby");
    return RunOperation(context, report, [&context] { return EnterStandby(context.link); });
}

int RunAdjustSensor(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("adjust-sensor");
    // The module may take many seconds: the request is on screen first.
    CliSink sink(context);
    return RunOperation(context, report, [&context, &sink] { return AdjustSensor(context.link, sink); });
}

int RunSnGet(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("sn get");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    UseSystemCharacterSet();
    const SerialNumberOutcome outcome = ReadSerialNumber(context.link);
    SetOutcome(report, outcome);
    if (outcome.Ok()) {
        report.lines = {outcome.serialNumber};
        report.linesAreNotice = false;
        report.fields.AddString("sn", outcome.serialNumber);
    }
    return context.output.Emit(report);
}

int RunSnSet(CliContext& context, const CommandArgs& args) {
    CliReport report("sn set");
    // The text on the command line is in the system's character set already, as the module takes it.
    UseSystemCharacterSet();
    const std::string& serialNumber = args.Arguments()[0];
    if (RefuseTooLong(context, report, SerialNumberTooLong(serialNumber)) || !Connect(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddString("sn", NarrowToUtf8(serialNumber));
    return context.output.Emit(SetOutcome(report, WriteSerialNumber(context.link, serialNumber)));
}

int RunIap(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("iap");
    return RunOperation(context, report, [&context] { return EnterIapMode(context.link); });
}
