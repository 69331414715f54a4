#pragma once
#include <map>
#include <string>
#include <vector>

// What a command accepts after its name: options ("--id N", "--id=N", "-o FILE", flags such as "--yes")
// and a number of plain arguments. "--" ends the options; a negative number is an argument.
struct CommandSyntax {
    // Space-separated; a name ending in '=' takes a value ("--id= -o= --yes").
    const char* options;
    int minArguments;
    int maxArguments;
};

class CommandArgs {
public:
    // Reads args[from...] against the command's option table. Empty on success; otherwise what is wrong.
    std::string Parse(const std::vector<std::string>& args, size_t from, const CommandSyntax& syntax);

    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    // The value of an option given once; null when it was not given.
    const std::string* Value(const std::string& name) const;
    const std::vector<std::string>& Arguments() const { return m_arguments; }
    // "COMMAND --help".
    bool Help() const { return m_help; }

private:
    std::map<std::string, std::string> m_values;
    std::vector<std::string> m_arguments;
    bool m_help = false;
};
