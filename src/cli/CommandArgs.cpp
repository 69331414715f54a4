/*
 * Keeps the given options as a list searched from the front by name. Find returns the first entry
 * with a matching name, so Value, Int, Count and Values all read that entry, while SetNumber and
 * SetValues write every entry with the name. AddOption stores an entry with no number and no
 * values, and the setters fill those in afterwards. A name never added reads as null, nothing,
 * zero or an empty list.
 */
#include "cli/CommandArgs.h"

const CommandArgs::Given* CommandArgs::Find(const std::string& name) const {
    for (const Given& given : m_options) {
        if (given.name == name) {
            return &given;
        }
    }
    return nullptr;
}

const std::string* CommandArgs::Value(const std::string& name) const {
    const Given* given = Find(name);
    return given != nullptr ? &given->value : nullptr;
}

std::optional<int64_t> CommandArgs::Int(const std::string& name) const {
    const Given* given = Find(name);
    return given != nullptr ? given->number : std::nullopt;
}

int CommandArgs::Count(const std::string& name) const {
    const Given* given = Find(name);
    return given != nullptr ? given->count : 0;
}

void CommandArgs::AddOption(const std::string& name, std::string value, int count) {
    m_options.push_back({name, std::move(value), std::nullopt, count, {}});
}

void CommandArgs::SetNumber(const std::string& name, int64_t number) {
    for (Given& given : m_options) {
        if (given.name == name) {
            given.number = number;
        }
    }
}

std::vector<std::string> CommandArgs::Values(const std::string& name) const {
    const Given* given = Find(name);
    return given != nullptr ? given->values : std::vector<std::string>{};
}

void CommandArgs::SetValues(const std::string& name, std::vector<std::string> values) {
    for (Given& given : m_options) {
        if (given.name == name) {
            given.values = values;
        }
    }
}
