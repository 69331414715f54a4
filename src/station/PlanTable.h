#pragma once
#include "station/Toml.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "station/Plan.h"

// Reading a plan file's TOML tables with every mistake noted, for station/PlanFile.cpp and the steps'
// readers. Inside the station's layer only: toml++ stays out of its interface.

// The mistakes found in one plan file, handed out in file order.
class PlanMistakes {
public:
    explicit PlanMistakes(std::string file) : m_file(std::move(file)) {}

    // A mistake at the place; a place without a line (0) sorts after those with one.
    void Add(const toml::source_position& where, std::string message);
    void Add(int line, std::string message);
    bool Empty() const { return m_mistakes.empty(); }
    const std::string& File() const { return m_file; }
    // Sorted by line and column, those found at one place in the order they were found.
    std::vector<PlanError> InFileOrder() const;

private:
    struct Mistake {
        int line;
        int column;
        std::string message;
    };
    std::string m_file;
    std::vector<Mistake> m_mistakes;
};

enum class Need { Optional, Required };

// One table of the plan (the whole file, [link], a step, a limit), read key by key. Every key read counts as
// known; the others are refused at the end as unknown, with the nearest known key suggested.
class PlanTable {
public:
    // context begins each message: "link", "step 3 (image)", "" for the file itself.
    PlanTable(const toml::table& table, std::string context, PlanMistakes& mistakes);

    void SetContext(std::string context) { m_context = std::move(context); }
    const std::string& Context() const { return m_context; }
    int Line() const { return static_cast<int>(m_table.source().begin.line); }

    bool Has(std::string_view key) const;

    // The key's value when it is there with the right type. Nothing when it is not there (a mistake when
    // required) or of another type (a mistake).
    std::optional<std::string> Text(std::string_view key, Need need = Need::Optional);
    std::optional<int64_t> Integer(std::string_view key, Need need = Need::Optional);
    std::optional<bool> Flag(std::string_view key);
    const toml::table* Table(std::string_view key, Need need = Need::Optional);
    const toml::array* Array(std::string_view key);

    // An integer within low to high, refused with outside when given and otherwise with the range.
    std::optional<int64_t> IntegerIn(std::string_view key, int64_t low, int64_t high,
                                     Need need = Need::Optional, const std::string& outside = "");
    // A text that is not empty.
    std::optional<std::string> Word(std::string_view key, Need need = Need::Optional);
    // A regex pattern, checked; with groups, one that captures at least one group.
    std::optional<std::string> Pattern(std::string_view key, bool needsGroup = false);
    // A table { min = ..., max = ... }, either side optional, each within low to high, min not above max.
    std::optional<Limits> Range(std::string_view key, double low, double high);

    // The table under the key, read on its own with the key in its messages ("step 2 (parameters): set").
    PlanTable Nested(std::string_view key, const toml::table& table) const;

    // A mistake about the key ("step 3 (image): mean_grey: ..."), at its value's place.
    void Mistake(std::string_view key, const std::string& what);
    // A mistake about the table as a whole, at its beginning; the file's own table has no line.
    void Mistake(const std::string& what);
    // Refuses every key not read so far.
    void RefuseOtherKeys();

private:
    // Marks the key as known; a mistake when it is missing and required.
    const toml::node* Find(std::string_view key, Need need);
    // The key's value of the TOML type T (std::string, int64_t, bool); a mistake naming wanted otherwise.
    template <typename T>
    std::optional<T> Value(std::string_view key, Need need, const char* wanted);
    // A number (an integer or a float) within low to high; fine turns false on a mistake.
    std::optional<double> Number(std::string_view key, double low, double high, bool& fine);
    void WrongType(std::string_view key, const toml::node& node, const char* wanted);
    std::string About(std::string_view key) const;

    const toml::table& m_table;
    std::string m_context;
    PlanMistakes& m_mistakes;
    std::vector<std::string> m_known;
};

// The closest of the names to a mistyped one, when one is close enough to be meant; empty otherwise.
std::string NearestName(const std::string& word, const std::vector<std::string>& names);
