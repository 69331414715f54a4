/*
 * Scans a plan's raw text for bytes at or above 0x80 that stand outside TOML strings and comments,
 * and reports the first one with its line. Step is a small state machine: from the current Place
 * and character it picks the next Place and says how many characters it consumed.
 * FindPlanTextFault walks the text with it and counts newlines over every consumed character, so
 * line numbers stay right across multi-line strings.
 */
#include "station/PlanText.h"

#include <cstdio>

namespace {

enum class Place { Outside, Comment, Basic, Literal, MultiBasic, MultiLiteral };

bool StartsWith(const std::string& text, size_t at, const char* prefix) {
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Where the character at `at` leaves the scan, and how many characters it takes.
size_t Step(const std::string& text, size_t at, Place& place) {
    const char c = text[at];
    switch (place) {
        case Place::Outside:
            if (c == '#') {
                place = Place::Comment;
            } else if (StartsWith(text, at, "\"\"\"")) {
                place = Place::MultiBasic;
                return 3;
            } else if (StartsWith(text, at, "'''")) {
                place = Place::MultiLiteral;
                return 3;
            } else if (c == '"') {
                place = Place::Basic;
            } else if (c == '\'') {
                place = Place::Literal;
            }
            return 1;
        case Place::Comment:
            // A comment ends at its newline, which is itself consumed as outside.
            place = c == '\n' ? Place::Outside : place;
            return 1;
        case Place::Basic:
        case Place::MultiBasic:
            if (c == '\\') {
                // An escape takes the next character too, so \" does not close the string. At the
                // very end of the text it takes only the backslash.
                return at + 1 < text.size() ? 2 : 1;
            }
            // A one-line string also ends at a line break, so an unclosed string cannot hide the
            // rest of the file from the check.
            if (place == Place::Basic && (c == '"' || c == '\n')) {
                place = Place::Outside;
            } else if (place == Place::MultiBasic && StartsWith(text, at, "\"\"\"")) {
                place = Place::Outside;
                return 3;
            }
            return 1;
        case Place::Literal:
            // Literal strings have no escapes: the next quote or line break ends them.
            place = c == '\'' || c == '\n' ? Place::Outside : place;
            return 1;
        case Place::MultiLiteral:
            if (StartsWith(text, at, "'''")) {
                place = Place::Outside;
                return 3;
            }
            return 1;
    }
    return 1;
}

}  // namespace

std::optional<PlanTextFault> FindPlanTextFault(const std::string& text) {
    Place place = Place::Outside;
    int line = 1;
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Only bytes outside strings and comments are tested; inside them, any byte passes.
        if (place == Place::Outside && byte >= 0x80) {
            char hex[8];
            // Byte 0xC3 is shown as "0xC3".
            std::snprintf(hex, sizeof(hex), "0x%02X", byte);
            return PlanTextFault{line, std::string("a character outside ASCII (byte ") + hex +
                                           ") outside a string or comment"};
        }
        const size_t taken = Step(text, at, place);
        // Counts newlines in every consumed character, including the two or three taken by an
        // escape or a triple quote.
        for (size_t i = at; i < at + taken && i < text.size(); ++i) {
            line += text[i] == '\n' ? 1 : 0;
        }
        at += taken;
    }
    return std::nullopt;
}
