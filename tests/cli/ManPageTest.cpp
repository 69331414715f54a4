// The man pages of whorlix-cli and whorlix-sim against what the programs accept: every command and option
// of whorlix-cli's command table, and every environment variable and exit status, has its place in the
// page, the page lists no option the program does not take, and it carries the version that is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// The part of the text from one heading to the next.
std::string Section(const std::string& help, const std::string& from, const std::string& to) {
    const size_t start = help.find(from);
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = help.find(to, start + from.size());
    return help.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// An entry of a list of the page: its tag line (the line after .TP) with the macro and the quotes taken
// out, and the lines below it up to the next entry.
struct Entry {
    std::string tag;
    std::string body;
};

std::vector<Entry> Entries(const std::string& section) {
    std::vector<Entry> entries;
    for (size_t at = section.find("\n.TP\n"); at != std::string::npos;) {
        const size_t tagStart = at + 5;
        const size_t tagEnd = section.find('\n', tagStart);
        const size_t next = section.find("\n.TP\n", tagStart);
        std::string tag = section.substr(tagStart, tagEnd - tagStart);
        tag = std::regex_replace(tag, std::regex(R"(^\.[A-Z]+ )"), "");
        tag.erase(std::remove(tag.begin(), tag.end(), '"'), tag.end());
        const size_t bodyEnd = next == std::string::npos ? section.size() : next;
        entries.push_back({tag, tagEnd < bodyEnd ? section.substr(tagEnd, bodyEnd - tagEnd) : ""});
        at = next;
    }
    return entries;
}

// The option names a text names: "--id", "-o" (a word that starts with one or two dashes and a letter).
std::set<std::string> OptionNames(const std::string& text) {
    return Matches(text, R"((?:^|[\s\[|(,])(--?[a-z][-a-z]*))");
}

// Every name of an option: "-o" and "--output" of "-o,--output".
std::vector<std::string> Names(const CliOption& option) {
    std::vector<std::string> names;
    std::stringstream list(option.names);
    for (std::string name; std::getline(list, name, ',');) {
        names.push_back(name);
    }
    return names;
}

std::set<std::string> GlobalNames() {
    std::set<std::string> names;
    for (const CliOption& option : GlobalOptionTable()) {
        for (const std::string& name : Names(option)) {
            names.insert(name);
        }
    }
    return names;
}

// The command of the table an entry's tag starts with, the longest of them; null when none does.
const CliCommand* CommandOfTag(const std::string& tag) {
    const CliCommand* found = nullptr;
    for (const CliCommand& command : CliCommands()) {
        const std::string name = command.name;
        if (tag.rfind(name, 0) == 0 && (tag.size() == name.size() || tag[name.size()] == ' ') &&
            (found == nullptr || name.size() > std::string(found->name).size())) {
            found = &command;
        }
    }
    return found;
}

// Every command of the table has its entry, which names each of its options; every entry is of a command
// of the table, and the options its tag line lists are the command's (or global ones).
TEST(CliManPage, ListsEveryCommandWithItsOptionsAndNoOther) {
    const std::string man = ManText("whorlix-cli.1");
    ASSERT_FALSE(man.empty());
    const std::vector<Entry> entries = Entries(Section(man, ".SH COMMANDS", "\n.SH "));
    std::map<const CliCommand*, const Entry*> entryOf;
    for (const Entry& entry : entries) {
        const CliCommand* command = CommandOfTag(entry.tag);
        EXPECT_NE(command, nullptr) << "an entry of no command: " << entry.tag;
        if (command == nullptr) {
            continue;
        }
        EXPECT_EQ(entryOf.count(command), 0u) << "two entries of " << command->name;
        entryOf[command] = &entry;
        std::set<std::string> allowed = GlobalNames();
        for (const CliOption& option : command->options) {
            for (const std::string& name : Names(option)) {
                allowed.insert(name);
            }
        }
        for (const std::string& name : OptionNames(entry.tag)) {
            EXPECT_EQ(allowed.count(name), 1u)
                << command->name << " lists " << name << ", an option it does not take";
        }
    }
    for (const CliCommand& command : CliCommands()) {
        const auto found = entryOf.find(&command);
        ASSERT_NE(found, entryOf.end()) << "no entry for " << command.name;
        const std::set<std::string> named = OptionNames(found->second->tag + found->second->body);
        for (const CliOption& option : command.options) {
            for (const std::string& name : Names(option)) {
                EXPECT_EQ(named.count(name), 1u) << command.name << ": its entry does not name " << name;
            }
        }
    }
}

// The global options' list names each of them by all its names, and names no other option.
TEST(CliManPage, ListsEveryGlobalOptionVariableAndExitStatus) {
    const std::string man = ManText("whorlix-cli.1");
    std::set<std::string> listed;
    for (const Entry& entry : Entries(Section(man, ".SH GLOBAL OPTIONS", "\n.SH "))) {
        for (const std::string& name : OptionNames(entry.tag)) {
            listed.insert(name);
        }
    }
    EXPECT_EQ(listed, GlobalNames());
    for (const CliOption& option : GlobalOptionTable()) {
        if (option.environment != nullptr) {
            EXPECT_TRUE(Contains(Section(man, ".SH ENVIRONMENT", "\n.SH "),
                                 "\n.B " + std::string(option.environment)))
                << option.environment;
        }
    }
    const std::string help = GlobalHelp();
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
