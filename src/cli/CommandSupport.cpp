/*
 * Gives the commands their shared steps for user IDs, for opening the link and for ending a run.
 * UserIdBound sets the bound that IDs on the command line are checked against, and UserIdRefusal
 * and IdAboveCapacityText build refusals from it. Connect opens the session; ConnectWithCapacity
 * and ConnectForId build on it and learn the module's capacity only when an ID needs it. Refuse
 * and Finish pass the report to context.output and return what Emit gives back as the exit status.
 */
#include "cli/CommandSupport.h"

#include <cerrno>
#include <clocale>
#include <cstring>

#include "cli/ExitCodes.h"
#include "cli/LinkSession.h"
#include "cli/NumberText.h"
#include "cli/Output.h"
#include "cli/Utf8.h"
#include "operations/Texts.h"
#include "platform/CodePage.h"
#include "platform/RegularFile.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

int UserIdBound(const GlobalOptions& options) {
    return options.capacityGiven ? options.capacity : Capacities(options.legacy).Highest();
}

std::string IdAboveCapacityText(const CapacityList& list, const CapacityOutcome& capacity, int id) {
    return UserIdRangeText(capacity.capacity) +
           CapacityHintText(capacity.capacity, CapacitySourceText(capacity.source),
                            HigherCapacities(list, capacity.capacity, id));
}

std::string UserIdRefusal(const GlobalOptions& options, std::optional<int64_t> above) {
    const int bound = UserIdBound(options);
    // A capacity hint is added only for an ID that parsed as a number above a bound that
    // --capacity set: with --capacity 1000, ID 1500 gets the hint, while 0, text or any ID without
    // --capacity gets the plain range.
    if (!above || *above <= bound || !options.capacityGiven) {
        return UserIdRangeText(bound);
    }
    // Here bound is the --capacity value, so the hint treats it as the capacity in use.
    return IdAboveCapacityText(Capacities(options.legacy), GivenCapacity(bound), static_cast<int>(*above));
}

std::optional<int> UserIdOption(CliContext& context, CliReport& report, const CommandArgs& args,
                                const char* option) {
    // The parser took only an ID from 1 to the bound.
    const std::optional<int64_t> id = args.Int(option);
    // A missing ID is reported as required, with the range UserIdBound allows.
    if (!id) {
        Refuse(context, report, CLI_EXIT_USAGE,
               std::string(option) + " N is required: " + UserIdRangeText(UserIdBound(context.options)));
        return std::nullopt;
    }
    return static_cast<int>(*id);
}

bool Connect(CliContext& context, CliReport& report) {
    std::string failure;
    const int status = context.session.Open(failure);
    if (status != CLI_EXIT_OK) {
        Refuse(context, report, status, failure);
        return false;
    }
    return true;
}

bool ConnectWithCapacity(CliContext& context, CliReport& report) {
    if (!Connect(context, report)) {
        return false;
    }
    // Capacity is read only once Connect has opened the link. A failed outcome ends the run
    // through Finish with the outcome's link result, not with a usage status.
    const CapacityOutcome& capacity = context.session.Capacity();
    if (!capacity.Ok()) {
        Finish(context, report, capacity.result, "");
        return false;
    }
    return true;
}

bool ConnectForId(CliContext& context, CliReport& report, const std::string& given, int id) {
    const CapacityList& list = context.session.Capacities();
    // An ID at or below the edition's lowest capacity fits whatever capacity the module has, so no
    // capacity query is sent.
    if (id <= list.Lowest()) {
        return Connect(context, report);
    }
    if (!ConnectWithCapacity(context, report)) {
        return false;
    }
    const CapacityOutcome& capacity = context.session.Capacity();
    // A higher ID needs the capacity in use; an ID above it is refused as a usage error.
    if (id > capacity.capacity) {
        Refuse(context, report, CLI_EXIT_USAGE, given + ": " + IdAboveCapacityText(list, capacity, id));
        return false;
    }
    return true;
}

std::string ReportCapacity(CliReport& report, const CapacityOutcome& capacity, const std::string& keyPrefix,
                           const std::string& whose) {
    const char* source = "fallback";
    if (capacity.source == CapacitySource::Option) {
        source = "option";
    } else if (capacity.source == CapacitySource::Module) {
        source = "module";
    }
    report.fields.AddInt(keyPrefix + "capacity", capacity.capacity)
        .AddString(keyPrefix + "capacity_source", source);
    return CapacityText(capacity.capacity, CapacitySourceText(capacity.source), whose);
}

void ReportCapacityFirst(CliReport& report, const CapacityOutcome& capacity) {
    // Inserting at the front puts the capacity line before whatever the command added;
    // ReportCapacity also adds the JSON fields.
    report.lines.insert(report.lines.begin(), ReportCapacity(report, capacity));
}

int Refuse(CliContext& context, CliReport& report, int nExitStatus, const std::string& why) {
    return context.output.Emit(SetError(report, nExitStatus, why));
}

bool RefuseUnwritable(CliContext& context, CliReport& report, const std::string& path,
                      const char* windowText) {
    // errno is cleared first so that a failure which sets no errno can be recognised; that case is
    // reported with EIO.
    errno = 0;
    if (CanWriteFile(path.c_str())) {
        return false;
    }
    const int error = errno != 0 ? errno : EIO;
    Refuse(context, report, CLI_EXIT_FILE, path + ": " + windowText + " (" + std::strerror(error) + ")");
    return true;
}

int Finish(CliContext& context, CliReport& report, int nResult, const std::string& successText) {
    return context.output.Emit(SetResult(report, nResult, successText));
}

void UseSystemCharacterSet() {
    // The static initializer runs setlocale once per process, however many commands call this, and
    // takes LC_CTYPE from the environment.
    [[maybe_unused]] static const char* const locale = std::setlocale(LC_CTYPE, "");
}

std::string NarrowToUtf8(const std::string& narrow) {
    UseSystemCharacterSet();
    return AnsiToUtf8(narrow);
}

bool RefuseTooLong(CliContext& context, CliReport& report, const std::optional<TextTooLong>& tooLong) {
    if (!tooLong) {
        return false;
    }
    Refuse(context, report, CLI_EXIT_USAGE,
           tooLong->bytes.empty() ? tooLong->text : tooLong->text + " " + tooLong->bytes);
    return true;
}
