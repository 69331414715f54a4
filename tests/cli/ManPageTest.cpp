// The man pages of whorlix-cli and whorlix-sim against what the programs accept: every command, option,
// environment variable and exit status that --help gives has its place in the page, and the page carries
// the version that is built.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/CommandTable.h"
#include "cli/HelpText.h"
#include "sim/SimProgramOptions.h"

namespace {

// The page as a reader sees the words: roff's escaped hyphens and font changes taken out.
std::string ManText(const std::string& page) {
    std::ifstream file(std::string(WHORLIX_MAN_DIR) + "/" + page);
    std::stringstream text;
    text << file.rdbuf();
    std::string plain = std::regex_replace(text.str(), std::regex(R"(\\f[BIRP])"), "");
    return std::regex_replace(plain, std::regex(R"(\\-)"), "-");
}

// Every match of the pattern's first group in the text.
std::set<std::string> Matches(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    const std::regex expression(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator();
         ++it) {
        found.insert((*it)[1].str());
    }
    return found;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// True when a .B or .BI line starts with the command's name as a whole.
bool HasEntry(const std::string& man, const std::string& name) {
    for (const std::string& start : {"\n.B " + name, "\n.BI \"" + name}) {
        for (size_t at = man.find(start); at != std::string::npos; at = man.find(start, at + 1)) {
            const char next = at + start.size() < man.size() ? man[at + start.size()] : '\n';
            if (next == ' ' || next == '"' || next == '\n') {
                return true;
            }
        }
    }
    return false;
}

// The part of the help text from one heading to the next.
std::string Section(const std::string& help, const std::string& from, const std::string& to) {
    const size_t start = help.find(from);
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = help.find(to, start + from.size());
    return help.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(CliManPage, NamesEveryCommandAndItsOptions) {
    const std::string man = ManText("whorlix-cli.1");
    ASSERT_FALSE(man.empty());
    for (const CliCommand& command : CliCommands()) {
        EXPECT_TRUE(HasEntry(man, command.name)) << command.name;
        for (const std::string& option : Matches(command.syntax.options, R"((-[-a-z]+)=?)")) {
            EXPECT_TRUE(Contains(man, option)) << command.name << " " << option;
        }
    }
}

TEST(CliManPage, NamesEveryGlobalOptionVariableAndExitStatus) {
    const std::string man = ManText("whorlix-cli.1");
    const std::string help = GlobalHelp();
    const std::set<std::string> options =
        Matches(Section(help, "Global options:", "Commands:"), R"(\n  (?:-[a-z], )?(--?[-a-z]+))");
    EXPECT_GE(options.size(), 10u);
    const std::string manOptions = Section(man, ".SH GLOBAL OPTIONS", ".SH COMMANDS");
    for (const std::string& option : options) {
        EXPECT_TRUE(Contains(manOptions, "\n.B " + option + "\n") ||
                    Contains(manOptions, "\n.BI " + option + " ") ||
                    Contains(manOptions, ", \" " + option + "\n"))
            << option;
    }
    for (const std::string& variable : Matches(help, R"((WHORLIX_[A-Z_]+))")) {
        EXPECT_TRUE(Contains(man, "\n.B " + variable)) << variable;
    }
    const std::set<std::string> statuses = Matches(Section(help, "Exit status:", "\n\n"), R"(\n  (\d+) )");
    EXPECT_EQ(statuses, (std::set<std::string>{"0", "1", "130", "2", "3", "4"}));
    for (const std::string& status : statuses) {
        EXPECT_TRUE(Contains(Section(man, ".SH EXIT STATUS", ".SH"), ".TP\n.B " + status + "\n")) << status;
    }
}

TEST(SimManPage, NamesEveryOption) {
    const std::string man = ManText("whorlix-sim.1");
    const std::set<std::string> options = Matches(SIM_PROGRAM_HELP, R"(\n  (--[-a-z]+))");
    EXPECT_GE(options.size(), 15u);
    for (const std::string& option : options) {
        EXPECT_TRUE(Contains(man, "\n.B " + option) || Contains(man, "\n.BI " + option)) << option;
    }
}

TEST(ManPages, CarryTheVersionThatIsBuilt) {
    for (const char* page : {"whorlix-cli.1", "whorlix-sim.1", "Whorlix.1"}) {
        const std::string man = ManText(page);
        const std::string heading = man.substr(0, man.find('\n'));
        EXPECT_TRUE(Contains(heading, std::string("\"Whorlix ") + WHORLIX_VERSION + "\"")) << page << heading;
    }
}

}  // namespace
