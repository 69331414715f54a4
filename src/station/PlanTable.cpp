/*
 * Reads a plan file's TOML tables key by key and collects every problem as a message with a place,
 * instead of stopping at the first. A PlanTable wraps one TOML table, a context that begins its
 * messages, and a PlanMistakes shared with the tables nested in it. Every typed getter goes
 * through Find, which records the key as known. RefuseOtherKeys must therefore come after all
 * reads of a table, or keys read later would be reported as unknown. InFileOrder sorts what was
 * collected by place, and NearestName, built on an edit distance that counts neighbour swaps,
 * supplies the suggestion for an unknown key.
 */
#include "station/PlanTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "station/RegexCheck.h"

namespace {

// Supplies the "found ..." half of a type mistake. Dates, times and date-times share one phrase,
// and none falls through to "nothing".
const char* TypeName(toml::node_type type) {
    switch (type) {
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a floating-point number";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time:
            return "a date or time";
        case toml::node_type::none:
            break;
    }
    return "nothing";
}

// %g keeps range messages short: 0.5 gives "0.5" and 10000000 gives "1e+07".
std::string NumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Single-character insertions, deletions, substitutions and swaps of neighbours between two words.
size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b. Row and
    // column zero are the distances from an empty prefix. The table takes |a|·|b| cells, which is
    // why NearestName caps the word's length.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Counts a swap of two neighbours as one edit rather than two, so "mni" is 1 from
            // "min".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Names longer than this are not compared: no one mistypes a key that long.
constexpr size_t kLongestCompared = 64;

}  // namespace

std::string NearestName(const std::string& word, const std::vector<std::string>& names) {
    // Only the word is capped; the names it is compared with are not.
    if (word.size() > kLongestCompared) {
        return {};
    }
    std::string nearest;
    size_t best = 3;  // at most two edits away
    for (const std::string& name : names) {
        const size_t distance = EditDistance(word, name);
        // Because best starts at 3, only distances 0 to 2 qualify. The strict < keeps the earliest
        // name among equals. The second test refuses a distance as large as the name itself: "ab"
        // is refused for "xy" (distance 2), while "min" is accepted at distance 2.
        if (distance < best && distance < std::max<size_t>(name.size(), 2)) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

void PlanMistakes::Add(const toml::source_position& where, std::string message) {
    // The position's line and column are narrowed to int. The other Add gives column 0.
    m_mistakes.push_back({static_cast<int>(where.line), static_cast<int>(where.column), std::move(message)});
}

void PlanMistakes::Add(int line, std::string message) {
    m_mistakes.push_back({line, 0, std::move(message)});
}

std::vector<PlanError> PlanMistakes::InFileOrder() const {
    // Sorting a copy keeps this method const and leaves the stored order as found. stable_sort
    // keeps mistakes at one place in the order they were found.
    std::vector<Mistake> sorted = m_mistakes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Mistake& a, const Mistake& b) {
        // A mistake without a line after all others.
        const int lineA = a.line > 0 ? a.line : std::numeric_limits<int>::max();
        const int lineB = b.line > 0 ? b.line : std::numeric_limits<int>::max();
        // Every line-less mistake maps to the same highest line with column 0, so those mistakes
        // keep their found order at the end.
        return lineA != lineB ? lineA < lineB : a.column < b.column;
    });
    std::vector<PlanError> errors;
    for (const Mistake& mistake : sorted) {
        errors.push_back({m_file, mistake.line, mistake.message});
    }
    return errors;
}

// The table and the mistakes are held by reference and must outlive this PlanTable.
PlanTable::PlanTable(const toml::table& table, std::string context, PlanMistakes& mistakes)
    : m_table(table), m_context(std::move(context)), m_mistakes(mistakes) {}

// The child shares the mistakes but keeps its own list of known keys, so it needs its own
// RefuseOtherKeys. Its context becomes the parent's plus the key.
PlanTable PlanTable::Nested(std::string_view key, const toml::table& table) const {
    return PlanTable(table, About(key), m_mistakes);
}

std::string PlanTable::About(std::string_view key) const {
    return m_context.empty() ? std::string(key) : m_context + ": " + std::string(key);
}

void PlanTable::Mistake(std::string_view key, const std::string& what) {
    // A missing key has no node, so its mistake is placed at the table's beginning.
    const toml::node* node = m_table.get(key);
    m_mistakes.Add(node != nullptr ? node->source().begin : m_table.source().begin, About(key) + ": " + what);
}

void PlanTable::Mistake(const std::string& what) {
    if (m_context.empty()) {
        m_mistakes.Add(0, what);  // the file as a whole
    } else {
        m_mistakes.Add(m_table.source().begin, m_context + ": " + what);
    }
}

// Has does not mark the key as known; a key only tested here is still refused later.
bool PlanTable::Has(std::string_view key) const {
    return m_table.get(key) != nullptr;
}

const toml::node* PlanTable::Find(std::string_view key, Need need) {
    // The key is recorded even when it is absent, so an optional key that was never given can
    // still be suggested for a misspelling. A key read twice is listed twice.
    m_known.emplace_back(key);
    const toml::node* node = m_table.get(key);
    if (node == nullptr && need == Need::Required) {
        Mistake(std::string(key) + " is missing");
    }
    return node;
}

void PlanTable::WrongType(std::string_view key, const toml::node& node, const char* wanted) {
    Mistake(key, std::string("expected ") + wanted + ", found " + TypeName(node.type()));
}

template <typename T>
std::optional<T> PlanTable::Value(std::string_view key, Need need, const char* wanted) {
    const toml::node* node = Find(key, need);
    if (node == nullptr) {
        return std::nullopt;
    }
    // A floating-point value is of another type for Integer, so 3.0 is refused where an integer is
    // wanted.
    if (!node->is<T>()) {
        WrongType(key, *node, wanted);
        return std::nullopt;
    }
    return node->as<T>()->get();
}

std::optional<std::string> PlanTable::Text(std::string_view key, Need need) {
    return Value<std::string>(key, need, "a string");
}

std::optional<int64_t> PlanTable::Integer(std::string_view key, Need need) {
    return Value<int64_t>(key, need, "an integer");
}

// A flag is never required.
std::optional<bool> PlanTable::Flag(std::string_view key) {
    return Value<bool>(key, Need::Optional, "true or false");
}

const toml::table* PlanTable::Table(std::string_view key, Need need) {
    const toml::node* node = Find(key, need);
    // A value of the wrong type yields nullptr just as a missing one does; only the recorded
    // mistake tells the two apart.
    if (node != nullptr && !node->is_table()) {
        WrongType(key, *node, "a table");
        return nullptr;
    }
    return node != nullptr ? node->as_table() : nullptr;
}

const toml::array* PlanTable::Array(std::string_view key) {
    const toml::node* node = Find(key, Need::Optional);
    if (node != nullptr && !node->is_array()) {
        WrongType(key, *node, "an array");
        return nullptr;
    }
    return node != nullptr ? node->as_array() : nullptr;
}

std::optional<int64_t> PlanTable::IntegerIn(std::string_view key, int64_t low, int64_t high, Need need,
                                            const std::string& outside) {
    const std::optional<int64_t> value = Integer(key, need);
    // Both bounds are inclusive: with low 1 and high 10, a value of 12 gives "12 is outside 1 to
    // 10". Missing and mistyped values were already handled by Integer.
    if (value && (*value < low || *value > high)) {
        Mistake(key, !outside.empty() ? outside
                                      : std::to_string(*value) + " is outside " + std::to_string(low) +
                                            " to " + std::to_string(high));
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> PlanTable::Word(std::string_view key, Need need) {
    std::optional<std::string> value = Text(key, need);
    // Only the empty string is refused; a string of spaces passes.
    if (value && value->empty()) {
        Mistake(key, "is empty");
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> PlanTable::Pattern(std::string_view key, bool needsGroup) {
    std::optional<std::string> pattern = Text(key);
    if (!pattern) {
        return std::nullopt;
    }
    unsigned groups = 0;
    // When RegexError gives a message, the pattern is refused and quoted together with that
    // message.
    if (const std::optional<std::string> error = RegexError(*pattern, &groups)) {
        Mistake(key, "'" + *pattern + "' is " + *error);
        return std::nullopt;
    }
    if (needsGroup && groups == 0) {
        Mistake(key, "'" + *pattern + "' captures no group: its first group is the version");
        return std::nullopt;
    }
    return pattern;
}

std::optional<double> PlanTable::Number(std::string_view key, double low, double high, bool& fine) {
    // An absent key leaves fine as the caller set it, so a missing side is not a failure. From
    // here on fine is false, so every early return below reports failure.
    const toml::node* node = Find(key, Need::Optional);
    if (node == nullptr) {
        return std::nullopt;
    }
    fine = false;
    if (!node->is_number()) {
        WrongType(key, *node, "a number");
        return std::nullopt;
    }
    const double value = node->is_integer() ? static_cast<double>(node->as_integer()->get())
                                            : node->as_floating_point()->get();
    // TOML allows inf and nan, and a NaN fails both comparisons below, so without this test it
    // would pass the range check.
    if (!std::isfinite(value)) {
        Mistake(key, "is not a finite number");
        return std::nullopt;
    }
    if (value < low || value > high) {
        Mistake(key, NumberText(value) + " is outside " + NumberText(low) + " to " + NumberText(high));
        return std::nullopt;
    }
    fine = true;
    return value;
}

std::optional<Limits> PlanTable::Range(std::string_view key, double low, double high) {
    const toml::table* table = Table(key);
    if (table == nullptr) {
        return std::nullopt;
    }
    PlanTable range = Nested(key, *table);
    bool lowFine = true;
    bool highFine = true;
    Limits limits;
    // Both sides are read before RefuseOtherKeys, so min and max count as known and other keys are
    // refused whether or not the values were fine.
    limits.low = range.Number("min", low, high, lowFine);
    limits.high = range.Number("max", low, high, highFine);
    range.RefuseOtherKeys();
    if (!lowFine || !highFine) {
        return std::nullopt;
    }
    // An empty table, written {}, gives neither limit.
    if (table->empty()) {
        range.Mistake("give min, max or both");
        return std::nullopt;
    }
    // min 5 with max 2 gives "min 5 is above max 2".
    if (limits.low && limits.high && *limits.low > *limits.high) {
        range.Mistake("min " + NumberText(*limits.low) + " is above max " + NumberText(*limits.high));
        return std::nullopt;
    }
    return limits;
}

void PlanTable::RefuseOtherKeys() {
    // Each unknown key is placed at the key itself rather than at its value. Example: "mni" in a
    // range table gives "...: mni: unknown key (did you mean min?)".
    for (const auto& [key, node] : m_table) {
        const std::string name(key.str());
        if (std::find(m_known.begin(), m_known.end(), name) != m_known.end()) {
            continue;
        }
        const std::string nearest = NearestName(name, m_known);
        m_mistakes.Add(key.source().begin, About(name) + ": unknown key" +
                                               (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
    }
}
