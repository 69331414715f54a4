#include "cli/GlobalOptions.h"

#include "cli/NumberText.h"
#include "operations/Capacity.h"
#include "protocol/Communication.h"

namespace {

std::string DeviceIdMessage() {
    return "Please input correct device id(0~255)";
}

// The index of the rate in BaudRateTable, -1 when it is not one of them.
int BaudIndexOf(const std::string& text) {
    const std::optional<int64_t> rate = ParseDecimal(text, 1, 1000000);
    for (int i = 0; rate && i < BAUD_RATE_COUNT; ++i) {
        if (BaudRateTable[i] == *rate) {
            return i;
        }
    }
    return -1;
}

}  // namespace

std::string SetBaud(const std::string& source, const std::string& text, GlobalOptions& options) {
    const int index = BaudIndexOf(text);
    if (index < 0) {
        return source + ": " + text + " is not one of " + BaudRateList();
    }
    options.baudIndex = index;
    return {};
}

std::string SetDeviceId(const std::string& source, const std::string& text, GlobalOptions& options) {
    const std::optional<int64_t> id = ParseDecimal(text, 0, 255);
    if (!id) {
        return source + ": " + DeviceIdMessage();
    }
    options.deviceId = static_cast<int>(*id);
    return {};
}

namespace {

std::string SetCapacity(const std::string& text, GlobalOptions& options) {
    const std::optional<int64_t> value = ParseDecimal(text, 1, 100000);
    options.capacity = value ? static_cast<int>(*value) : -1;
    return {};
}

// Takes the defaults the environment gives; the command line is read afterwards and wins.
std::string ReadEnvironment(EnvironmentLookup environment, GlobalOptions& options) {
    if (environment == nullptr) {
        return {};
    }
    if (const char* port = environment("WHORLIX_PORT"); port != nullptr && *port != '\0') {
        options.port = port;
        options.portFromEnvironment = true;
    }
    if (const char* baud = environment("WHORLIX_BAUD"); baud != nullptr && *baud != '\0') {
        std::string wrong = SetBaud("WHORLIX_BAUD", baud, options);
        if (!wrong.empty()) {
            return wrong;
        }
    }
    if (const char* id = environment("WHORLIX_DEVICE_ID"); id != nullptr && *id != '\0') {
        return SetDeviceId("WHORLIX_DEVICE_ID", id, options);
    }
    return {};
}

// Splits "--name=value" into its two parts; a plain argument has no value.
bool SplitInlineValue(const std::string& arg, std::string& name, std::string& value) {
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) != 0 || equals == std::string::npos) {
        name = arg;
        return false;
    }
    name = arg.substr(0, equals);
    value = arg.substr(equals + 1);
    return true;
}

bool SetFlag(const std::string& name, GlobalOptions& options) {
    struct Flag {
        const char* name;
        bool GlobalOptions::*member;
    };
    static const Flag kFlags[] = {
        {"--usb", &GlobalOptions::usb},         {"--legacy", &GlobalOptions::legacy},
        {"--json", &GlobalOptions::json},       {"--trace", &GlobalOptions::trace},
        {"-q", &GlobalOptions::quiet},          {"--quiet", &GlobalOptions::quiet},
        {"-h", &GlobalOptions::help},           {"--help", &GlobalOptions::help},
        {"--version", &GlobalOptions::version},
    };
    for (const Flag& flag : kFlags) {
        if (name == flag.name) {
            options.*(flag.member) = true;
            return true;
        }
    }
    return false;
}

// Applies an option that takes a value. Empty on success.
std::string SetValued(const std::string& name, const std::string& value, GlobalOptions& options) {
    if (name == "--port") {
        if (value.empty()) {
            return "--port: give a device path, COMn or Simulator";
        }
        options.port = value;
        options.portFromEnvironment = false;
        return {};
    }
    if (name == "--baud") {
        return SetBaud("--baud", value, options);
    }
    if (name == "--device-id") {
        options.deviceIdGiven = true;
        return SetDeviceId("--device-id", value, options);
    }
    return SetCapacity(value, options);
}

bool TakesValue(const std::string& name) {
    return name == "--port" || name == "--baud" || name == "--device-id" || name == "--capacity";
}

std::string CheckCapacity(GlobalOptions& options) {
    const CapacityList& choices = Capacities(options.legacy);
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

std::string BaudRateList() {
    std::string list;
    for (int i = 0; i < BAUD_RATE_COUNT; ++i) {
        list += (i > 0 ? ", " : "") + std::to_string(BaudRateTable[i]);
    }
    return list;
}

std::string ParseGlobalOptions(const std::vector<std::string>& args, EnvironmentLookup environment,
                               GlobalOptions& options, size_t& commandIndex) {
    std::string wrong = ReadEnvironment(environment, options);
    if (!wrong.empty()) {
        return wrong;
    }
    size_t i = 0;
    for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
        std::string name;
        std::string value;
        const bool inlineValue = SplitInlineValue(args[i], name, value);
        if (!inlineValue && SetFlag(name, options)) {
            continue;
        }
        if (!TakesValue(name)) {
            return "unknown option " + args[i];
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                return name + " needs a value";
            }
            value = args[++i];
        }
        wrong = SetValued(name, value, options);
        if (!wrong.empty()) {
            return wrong;
        }
    }
    commandIndex = i;
    if (options.legacy && options.deviceIdGiven) {
        return "--device-id: the earlier edition always talks to device ID 0";
    }
    if (options.legacy) {
        options.deviceId = 0;
    }
    return CheckCapacity(options);
}
