/*
 * A strict JSON reader for the tests: Parse makes a JsonReader over the caller's text, and a
 * single cursor, m_pos, walks it by recursive descent, with Value picking Object, Array, String, a
 * word or Number from the next character. Each nested value is parsed into a fresh JsonValue and
 * then copied into its parent's items or members. Parse succeeds only when one value and trailing
 * blanks use up the whole text. ParseLines splits on newlines and runs Parse on each line,
 * requiring every line to be an object. Objects keep their members in a map for lookup and,
 * separately, their keys in arrival order.
 */
#pragma once
// A strict reader of the JSON that whorlix-cli writes, for the tests to parse its output back: objects,
// arrays, strings with every escape, integers, true, false, null. Anything else fails the parse.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Only the fields that belong to kind are filled; the rest keep their defaults.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    int64_t number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;
    std::vector<std::string> keys;  // in the order they came

    bool Has(const std::string& key) const { return members.count(key) != 0; }
    // A missing key gives a shared static Null, so chained lookups such as v["a"]["b"] on absent
    // members give Null instead of failing.
    const JsonValue& operator[](const std::string& key) const {
        static const JsonValue kNull;
        const auto found = members.find(key);
        return found == members.end() ? kNull : found->second;
    }
    // Takes the number field of every item, so an item that is not a number contributes 0.
    std::vector<int64_t> Numbers() const {
        std::vector<int64_t> numbers;
        for (const JsonValue& item : items) {
            numbers.push_back(item.number);
        }
        return numbers;
    }
};

class JsonReader {
public:
    // The value the whole text holds; nothing when it is not exactly one JSON value.
    static std::optional<JsonValue> Parse(const std::string& text) {
        JsonReader reader(text);
        JsonValue value;
        if (!reader.Value(value)) {
            return std::nullopt;
        }
        reader.Blanks();
        // Trailing spaces or tabs are allowed; any other leftover character, such as a second
        // value, fails the parse.
        if (reader.m_pos != text.size()) {
            return std::nullopt;
        }
        return value;
    }

    // One object per line, as --json writes them; nothing when any line is not one.
    static std::optional<std::vector<JsonValue>> ParseLines(const std::string& text) {
        std::vector<JsonValue> objects;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::optional<JsonValue> value = Parse(line);
            if (!value || value->kind != JsonValue::Kind::Object) {
                return std::nullopt;
            }
            objects.push_back(*value);
        }
        return objects;
    }

private:
    // Only a reference to the text is kept, so the text must outlive the reader, as it does inside
    // Parse.
    explicit JsonReader(const std::string& text) : m_text(text) {}

    // Only spaces and tabs count as blanks; a newline is not skipped, which is why multi-line
    // output goes through ParseLines.
    void Blanks() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) {
            ++m_pos;
        }
    }
    bool Take(char c) {
        Blanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Matches at the cursor without skipping blanks; Value has already skipped them.
    bool Word(const char* word) {
        const std::string w = word;
        if (m_text.compare(m_pos, w.size(), w) == 0) {
            m_pos += w.size();
            return true;
        }
        return false;
    }

    bool Value(JsonValue& value) {
        Blanks();
        if (m_pos >= m_text.size()) {
            return false;
        }
        const char c = m_text[m_pos];
        if (c == '{') {
            return Object(value);
        }
        if (c == '[') {
            return Array(value);
        }
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            return String(value.text);
        }
        if (Word("true") || Word("false")) {
            value.kind = JsonValue::Kind::Bool;
            // c is the character read before Word moved the cursor, so 't' tells true from false.
            value.boolean = c == 't';
            return true;
        }
        // null leaves kind at its default Null.
        if (Word("null")) {
            return true;
        }
        return Number(value);
    }

    // Takes an optional minus and then digits; an empty run or a lone "-" fails. A fraction or
    // exponent is not consumed, so in "[1.5]" the ".5" is left and the array fails at Take(']').
    bool Number(JsonValue& value) {
        const size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '-') {
            ++m_pos;
        }
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            ++m_pos;
        }
        if (m_pos == start || (m_pos == start + 1 && m_text[start] == '-')) {
            return false;
        }
        value.kind = JsonValue::Kind::Number;
        value.number = std::stoll(m_text.substr(start, m_pos - start));
        return true;
    }

    bool Object(JsonValue& value) {
        value.kind = JsonValue::Kind::Object;
        // Steps over the '{' that Value saw.
        ++m_pos;
        if (Take('}')) {
            return true;
        }
        do {
            std::string key;
            Blanks();
            if (m_pos >= m_text.size() || m_text[m_pos] != '"' || !String(key) || !Take(':')) {
                return false;
            }
            JsonValue member;
            // A repeated key fails the whole parse instead of replacing the earlier member.
            if (!Value(member) || value.members.count(key) != 0) {
                return false;
            }
            value.keys.push_back(key);
            value.members[key] = member;
        } while (Take(','));
        // A trailing comma fails too: after Take(',') the next key check finds '}' where a quote
        // must stand.
        return Take('}');
    }

    bool Array(JsonValue& value) {
        value.kind = JsonValue::Kind::Array;
        ++m_pos;
        if (Take(']')) {
            return true;
        }
        do {
            JsonValue item;
            if (!Value(item)) {
                return false;
            }
            value.items.push_back(item);
        } while (Take(','));
        return Take(']');
    }

    // Encodes code points below 0x10000 in one to three bytes; 0xE9 gives 0xC3 (0xC0 | 3) then
    // 0xA9 (0x80 | 0x29).
    static void AppendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Entered with the cursor on the opening quote; appends to out and returns true once the
    // cursor is past the closing quote.
    bool String(std::string& out) {
        ++m_pos;
        while (m_pos < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_pos++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return false;  // control characters must be escaped
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_pos >= m_text.size()) {
                return false;
            }
            const char e = m_text[m_pos++];
            // The two strings line up by index: 'n' sits at index 5 of kPlain, and index 5 of
            // kMeant is a newline.
            static const std::string kPlain = "\"\\/bfnrt";
            static const std::string kMeant = "\"\\/\b\f\n\r\t";
            if (const size_t k = kPlain.find(e); k != std::string::npos) {
                out += kMeant[k];
            } else if (e == 'u' && m_pos + 4 <= m_text.size()) {
                AppendUtf8(out, static_cast<uint32_t>(std::stoul(m_text.substr(m_pos, 4), nullptr, 16)));
                m_pos += 4;
            } else {
                return false;
            }
        }
        // Reaching the end of the text with no closing quote fails.
        return false;
    }

    const std::string& m_text;
    size_t m_pos = 0;
};
