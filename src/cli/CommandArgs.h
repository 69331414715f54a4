#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the command line gave a command (or the global options): its options by their long names ("--id",
// "--output" also for -o) and its plain arguments in order. Filled by the parser once the values passed
// the checks of the command table: a number option's value is a number within its bound.
class CommandArgs {
public:
    bool Has(const std::string& name) const { return Find(name) != nullptr; }
    // The value of an option given once; null when it was not given.
    const std::string* Value(const std::string& name) const;
    // The value of a number option; nothing when it was not given.
    std::optional<int64_t> Int(const std::string& name) const;
    // How often the option was given.
    int Count(const std::string& name) const;
    // Every value of an option that may be given more than once, in order; empty when it was not given.
    std::vector<std::string> Values(const std::string& name) const;
    const std::vector<std::string>& Arguments() const { return m_arguments; }

    void AddOption(const std::string& name, std::string value, int count);
    void SetValues(const std::string& name, std::vector<std::string> values);
    void SetNumber(const std::string& name, int64_t number);
    void AddArgument(std::string argument) { m_arguments.push_back(std::move(argument)); }

private:
    struct Given {
        std::string name;
        std::string value;
        std::optional<int64_t> number;
        int count = 0;
        std::vector<std::string> values;
    };

    const Given* Find(const std::string& name) const;

    std::vector<Given> m_options;
    std::vector<std::string> m_arguments;
};
