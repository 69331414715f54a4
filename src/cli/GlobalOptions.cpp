/*
 * Turns the parsed global options and their environment variables into GlobalOptions, checking
 * each value and the rules between options. Port, baud and device ID come from the command line or
 * else a variable; the flags are read next, then --capture-private and --device-id are checked
 * against the options they depend on, and the capacity last. The first problem found is returned
 * as a message, empty meaning success.
 */
#include "cli/GlobalOptions.h"

#include "cli/CommandTable.h"
#include "cli/NumberText.h"
#include "operations/Capacity.h"
#include "protocol/Communication.h"

namespace {

// The value of a global option: from the command line, else from its variable; empty when neither has one.
struct Setting {
    std::string value;
    bool given = false;            // on the command line
    bool fromEnvironment = false;  // from its variable
};

std::string CheckCapacity(GlobalOptions& options) {
    const CapacityList& choices = Capacities(options.legacy);
    // A capacity of 0 is replaced by the edition's initial one and accepted; any other must be in
    // the edition's list, e.g. choices 200 and 1000 give "--capacity: give one of 200, 1000".
    if (options.capacity == 0) {
        options.capacity = choices.Initial();
        return {};
    }
    if (choices.Contains(options.capacity)) {
        return {};
    }
    std::string list;
    for (const int choice : choices.Values()) {
        list += (list.empty() ? "" : ", ") + std::to_string(choice);
    }
    return "--capacity: give one of " + list;
}

}  // namespace

int BaudIndexOf(int64_t rate) {
    return BaudIndexOfRate(rate);
}

std::string BaudRateList() {
    std::string list;
    // Joins every rate of BaudRateTable with commas, for messages.
    for (int i = 0; i < BAUD_RATE_COUNT; ++i) {
        list += (i > 0 ? ", " : "") + std::to_string(BaudRateTable[i]);
    }
    return list;
}

std::string ReadGlobalOptions(const CommandArgs& given, EnvironmentLookup environment,
                              GlobalOptions& options) {
    // A variable that is set is checked even where the command line overrides it.
    auto setting = [&](const char* name, Setting& out) -> std::string {
        // The command line value is taken first, so out.given decides below whether the variable
        // may still fill in.
        if (const std::string* value = given.Value(name)) {
            out.value = *value;
            out.given = true;
        }
        for (const CliOption& option : GlobalOptionTable()) {
            // Only the option of this long name that has a variable is looked at; without a lookup
            // function, variables are ignored.
            if (option.environment == nullptr || LongName(option) != name || environment == nullptr) {
                continue;
            }
            const char* variable = environment(option.environment);
            // An unset or empty variable counts as absent.
            if (variable == nullptr || *variable == '\0') {
                continue;
            }
            // A wrong variable fails the whole read even when the command line gives the option.
            const std::string wrong = CheckOptionValue(option, variable);
            if (!wrong.empty()) {
                return std::string(option.environment) + ": " + wrong;
            }
            if (!out.given) {
                out.value = variable;
                out.fromEnvironment = true;
            }
        }
        return {};
    };
    Setting port;
    Setting baud;
    Setting deviceId;
    // Stops at the first wrong variable, in the order port, baud, device ID.
    for (const auto& [name, out] :
         {std::pair{"--port", &port}, {"--baud", &baud}, {"--device-id", &deviceId}}) {
        std::string wrong = setting(name, *out);
        if (!wrong.empty()) {
            return wrong;
        }
    }
    options.port = port.value;
    // ports keeps every --port given, while port keeps the single value Value returned or the
    // variable's.
    options.ports = given.Values("--port");
    options.portFromEnvironment = port.fromEnvironment;
    if (!baud.value.empty()) {
        // A rate ParseDecimal refuses is looked up as 0.
        options.baudIndex = BaudIndexOf(ParseDecimal(baud.value, 1, 1000000).value_or(0));
    }
    if (!deviceId.value.empty()) {
        // A device ID outside 0 to 255 is read as 0.
        options.deviceId = static_cast<int>(ParseDecimal(deviceId.value, 0, 255).value_or(0));
    }
    options.deviceIdGiven = deviceId.given;
    options.usb = given.Has("--usb");
    options.legacy = given.Has("--legacy");
    options.json = given.Has("--json");
    options.trace = given.Has("--trace");
    if (const std::string* capture = given.Value("--capture")) {
        options.capture = *capture;
    }
    options.capturePrivate = given.Has("--capture-private");
    if (options.capturePrivate && options.capture.empty()) {
        return "--capture-private: give --capture FILE.pcapng too";
    }
    options.quiet = given.Has("--quiet");
    if (const std::string* capacity = given.Value("--capacity")) {
        // An unreadable capacity becomes -1 rather than 0, so CheckCapacity does not take it as
        // unset.
        options.capacity = static_cast<int>(ParseDecimal(*capacity, 1, 100000).value_or(-1));
        options.capacityGiven = true;
    }
    // Checked before the earlier edition forces device ID 0, so an explicit --device-id is refused
    // rather than silently ignored.
    if (options.legacy && options.deviceIdGiven) {
        return "--device-id: the earlier edition always talks to device ID 0";
    }
    if (options.legacy) {
        options.deviceId = 0;
    }
    // Last, because the list of capacities depends on --legacy, read above.
    return CheckCapacity(options);
}
