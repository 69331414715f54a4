// The production station: a plan run on many modules at once, and the records it keeps.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/Report.h"
#include "cli/StationConsole.h"
#include "operations/BuiltInModule.h"
#include "operations/Params.h"
#include "operations/PortScan.h"
#include "platform/ScsiBackend.h"
#include "platform/StopEvent.h"
#include "protocol/Commands.h"
#include "station/Period.h"
#include "station/PlanFile.h"
#include "station/RecordExport.h"
#include "station/RecordStores.h"
#include "station/Station.h"
#include "station/StationReport.h"
#include "station/StepRun.h"

namespace {

// The default length of a report or export period: 86,400,000 ms.
constexpr int64_t DAY_MS = 24 * 3600 * 1000LL;

// Passes an empty name when --records is absent, leaving the choice to OpenRecordStore and the
// environment.
std::unique_ptr<RecordStore> OpenRecords(CliContext& context, const CommandArgs& args, std::string& error) {
    const std::string* given = args.Value("--records");
    std::unique_ptr<RecordStore> records =
        OpenRecordStore(given != nullptr ? *given : "", context.environment, &error);
    // A line's server out of reach: the records wait in the local spool until it is back.
    if (records != nullptr && !error.empty()) {
        context.output.Warn(records->Where() + ": " + error + "; the records wait in the local spool");
        // Clearing the error means callers treat only a null store as a failure; a store that only
        // warned is used as usual.
        error.clear();
    }
    return records;
}

// The ports the station runs on: every --port and --drive given, or every one present; else the port of
// the environment.
std::vector<StationPort> ChosenPorts(CliContext& context, const CommandArgs& args) {
    // Ports given with --port come first, then each --drive, then whatever --all finds. The bool
    // marks drives. --all may add a port that was already given; RunStationRun refuses such
    // repeats.
    std::vector<StationPort> ports;
    for (const std::string& port : context.options.ports) {
        ports.push_back({port, false});
    }
    for (const std::string& drive : args.Values("--drive")) {
        ports.push_back({drive, true});
    }
    if (args.Has("--all")) {
        for (const SerialPortInfo& port : ScanSerialPorts()) {
            ports.push_back({port.path, false});
        }
        for (const std::string& drive : SystemScsiDriveSource().ListDrives()) {
            ports.push_back({drive, true});
        }
    }
    // The environment's port is used only when nothing else was chosen.
    if (ports.empty() && !context.options.port.empty()) {
        ports.push_back({context.options.port, false});
    }
    return ports;
}

// The built-in simulated modules of --simulated, each on a terminal of its own at the plan's rate and device
// ID, laying a finger whenever its sensor goes on; nothing when it cannot be served.
std::vector<std::unique_ptr<BuiltInModule>> StartSimulated(int count, const PlanLink& link,
                                                           std::string& error) {
    // Each module is set to the plan's rate and device ID before StartSerial, so it answers on the
    // plan's link. On the first failure the vector is returned empty, and the modules already
    // started are destroyed with it.
    std::vector<std::unique_ptr<BuiltInModule>> modules;
    for (int i = 0; i < count; ++i) {
        auto module = std::make_unique<BuiltInModule>();
        module->Module().SetParam(PARAM_BAUDRATE, ParamValueOfBaud(link.baud));
        module->Module().SetParam(PARAM_DEVICE_ID, link.deviceId);
        if (const int failed = module->StartSerial(); failed != 0) {
            error = std::string("cannot serve a simulated module: ") + std::strerror(failed);
            return {};
        }
        modules.push_back(std::move(module));
    }
    return modules;
}

// JSON output wins; otherwise stdout decides, giving live terminal output on a tty and plain lines
// when piped.
StationConsole::Mode ConsoleMode(const CliContext& context) {
    if (context.output.Json()) {
        return StationConsole::Mode::Json;
    }
    return isatty(STDOUT_FILENO) == 1 ? StationConsole::Mode::Terminal : StationConsole::Mode::Lines;
}

// The period of --since and --until: by default the last day.
bool ReadPeriod(const CommandArgs& args, int64_t& fromMs, int64_t& toMs, std::string& error) {
    // Both moments are parsed against one reading of the clock, so relative spans in --since and
    // --until share the same now.
    const int64_t now = WallClockMs();
    fromMs = now - DAY_MS;
    // Without --until the period has no end.
    toMs = INT64_MAX;
    for (const auto& [name, target] : {std::pair{"--since", &fromMs}, std::pair{"--until", &toMs}}) {
        if (const std::string* text = args.Value(name)) {
            const std::optional<int64_t> moment = ParseMoment(*text, now);
            if (!moment) {
                error = std::string(name) + ": " + *text +
                        " is no date, time or span (2026-12-16, 2026-12-16T14:30, 8h)";
                return false;
            }
            *target = *moment;
        }
    }
    return true;
}

// Reads the runs of the period from the records; false, with the report refused, when it cannot.
bool ReadPeriodRuns(CliContext& context, const CommandArgs& args, CliReport& report,
                    std::vector<RunRecord>& runs) {
    // The steps run in order: the period, then the store, then the query. A bad period is a usage
    // error; a missing or failing store is a file error.
    int64_t fromMs = 0;
    int64_t toMs = 0;
    std::string error;
    if (!ReadPeriod(args, fromMs, toMs, error)) {
        Refuse(context, report, CLI_EXIT_USAGE, error);
        return false;
    }
    const std::unique_ptr<RecordStore> records = OpenRecords(context, args, error);
    if (records == nullptr) {
        Refuse(context, report, CLI_EXIT_FILE, error);
        return false;
    }
    // Here error is empty: ReadPeriod succeeded without touching it, and OpenRecords cleared any
    // warning. So a non-empty error afterwards comes from Runs.
    runs = records->Runs(fromMs, toMs, &error);
    if (!error.empty()) {
        Refuse(context, report, CLI_EXIT_FILE, records->Where() + ": " + error);
        return false;
    }
    return true;
}

}  // namespace

int RunStationRun(CliContext& context, const CommandArgs& args) {
    CliReport report("station run");
    const PlanLoad load = LoadPlanFile(args.Arguments()[0]);
    if (!load.plan) {
        // Every plan error but the last becomes a warning; the last one is the refusal message.
        for (size_t i = 0; i + 1 < load.errors.size(); ++i) {
            context.output.Warn(load.errors[i].Text());
        }
        return Refuse(context, report, CLI_EXIT_USAGE,
                      load.errors.empty() ? "the plan was refused" : load.errors.back().Text());
    }
    StationOptions options;
    // Points into load, which lives until this function returns and so outlives RunStation.
    options.plan = &*load.plan;
    options.ports = ChosenPorts(context, args);
    std::string error;
    std::vector<std::unique_ptr<BuiltInModule>> simulated;
    if (const std::optional<int64_t> count = args.Int("--simulated")) {
        if (load.plan->link.usb) {
            return Refuse(context, report, CLI_EXIT_USAGE,
                          "--simulated serves modules on the serial line, and the plan's link is usb");
        }
        // The modules stay in simulated until the function returns, so they keep serving
        // throughout RunStation.
        simulated = StartSimulated(static_cast<int>(*count), load.plan->link, error);
        if (simulated.empty()) {
            return Refuse(context, report, CLI_EXIT_LINK, error);
        }
        for (const auto& module : simulated) {
            // Simulated terminals are added after the chosen ports, so they count toward the
            // repeat check and the ran count.
            options.ports.push_back({module->DevicePath(), false});
        }
    }
    if (options.ports.empty()) {
        return Refuse(context, report, CLI_EXIT_USAGE,
                      "give the modules' ports: --port, --drive, --all or --simulated");
    }
    // Runs after the simulated ports are added, so a clash between any two entries in the final
    // list is refused.
    if (const std::string repeated = RepeatedPortText(options.ports); !repeated.empty()) {
        return Refuse(context, report, CLI_EXIT_USAGE, repeated + ": one module, one port");
    }
    const std::unique_ptr<RecordStore> records = OpenRecords(context, args, error);
    if (records == nullptr) {
        return Refuse(context, report, CLI_EXIT_FILE, error);
    }
    StationConsole console(ConsoleMode(context));
    options.loop = args.Has("--loop");
    options.records = records.get();
    options.events = &console;
    options.stopFd = ProgramStopEvent().Fd();
    // Dereferencing Value is guarded by Has on the same name; the same holds for --operator and
    // --batch.
    options.setup.station = args.Has("--station") ? *args.Value("--station") : DefaultStationName();
    options.setup.operatorName = args.Has("--operator") ? *args.Value("--operator") : "";
    options.setup.batch = args.Has("--batch") ? *args.Value("--batch") : "";
    const StationSummary summary = RunStation(options);
    // A stop request outranks the summary, whatever ran.
    if (StopRequested()) {
        return StoppedExitStatus();
    }
    // Without --loop, every port is expected to complete a run: with 3 ports and 2 runs this gives
    // CLI_EXIT_LINK.
    if (summary.ran < static_cast<int>(options.ports.size()) && !options.loop) {
        return CLI_EXIT_LINK;
    }
    // Success needs at least one run and no failure; zero runs under --loop give CLI_EXIT_MODULE.
    return summary.failed == 0 && summary.ran > 0 ? CLI_EXIT_OK : CLI_EXIT_MODULE;
}

// Writes the figures straight with WriteOutputLine instead of Emit; the report is used only when
// reading the runs is refused.
int RunStationReport(CliContext& context, const CommandArgs& args) {
    CliReport report("station report");
    std::vector<RunRecord> runs;
    if (!ReadPeriodRuns(context, args, report, runs)) {
        return report.exitStatus;
    }
    const StationReport figures = MakeStationReport(runs);
    WriteOutputLine(context.output.Json() ? StationReportJson(figures).dump() : StationReportText(figures));
    return CLI_EXIT_OK;
}

int RunStationExport(CliContext& context, const CommandArgs& args) {
    CliReport report("station export");
    const std::optional<ExportFormat> format =
        ExportFormatOfName(args.Has("--format") ? *args.Value("--format") : "");
    const std::string* path = args.Value("--output");
    // Both are checked before the records are opened, and either one missing gives the same usage
    // message.
    if (!format || path == nullptr) {
        return Refuse(context, report, CLI_EXIT_USAGE, "give --format jsonl|csv and -o FILE");
    }
    std::vector<RunRecord> runs;
    if (!ReadPeriodRuns(context, args, report, runs)) {
        return report.exitStatus;
    }
    const StoreResult written = ExportRecords(*path, runs, *format);
    if (!written.ok) {
        return Refuse(context, report, CLI_EXIT_FILE, written.error);
    }
    report.fields.AddString("file", *path).AddInt("runs", static_cast<int64_t>(runs.size()));
    report.lines.push_back("Exported " + std::to_string(runs.size()) + " runs to " + *path);
    report.linesAreNotice = true;
    return context.output.Emit(report);
}
