#include "cli/CommandArgs.h"

#include <algorithm>
#include <string_view>

namespace {

// 0: not accepted; 1: a flag; 2: takes a value. The syntax lists the options apart by spaces.
int Acceptance(const CommandSyntax& syntax, const std::string& name) {
    std::string_view words(syntax.options != nullptr ? syntax.options : "");
    while (!words.empty()) {
        const size_t end = std::min(words.find(' '), words.size());
        const std::string_view word = words.substr(0, end);
        words.remove_prefix(std::min(end + 1, words.size()));
        if (word == name) {
            return 1;
        }
        if (word.size() == name.size() + 1 && word.back() == '=' && word.substr(0, name.size()) == name) {
            return 2;
        }
    }
    return 0;
}

// "-o" is the short name of "--output".
std::string LongName(const std::string& name) {
    return name == "-o" ? "--output" : name;
}

}  // namespace

const std::string* CommandArgs::Value(const std::string& name) const {
    const auto found = m_values.find(name);
    return found == m_values.end() ? nullptr : &found->second;
}

std::string CommandArgs::Parse(const std::vector<std::string>& args, size_t from,
                               const CommandSyntax& syntax) {
    bool optionsEnded = false;
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "-1" is a value the command checks, not an option.
        const bool number = arg.size() >= 2 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
        if (optionsEnded || number || arg.size() < 2 || arg[0] != '-') {
            m_arguments.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            m_help = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const bool inlineValue = arg.rfind("--", 0) == 0 && equals != std::string::npos;
        const std::string name = LongName(inlineValue ? arg.substr(0, equals) : arg);
        const int accepted = Acceptance(syntax, name);
        if (accepted == 0 || (accepted == 1 && inlineValue)) {
            return "unknown option " + arg;
        }
        if (m_values.count(name) != 0) {
            return name + " given twice";
        }
        if (accepted == 1) {
            m_values[name];
            continue;
        }
        if (!inlineValue && i + 1 >= args.size()) {
            return name + " needs a value";
        }
        m_values[name] = inlineValue ? arg.substr(equals + 1) : args[++i];
    }
    if (m_help) {
        return {};
    }
    const auto count = static_cast<int>(m_arguments.size());
    if (count < syntax.minArguments) {
        return "missing argument";
    }
    if (count > syntax.maxArguments) {
        return "too many arguments (" + m_arguments[static_cast<size_t>(syntax.maxArguments)] + ")";
    }
    return {};
}
