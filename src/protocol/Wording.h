#pragma once
#include <functional>
#include <string>
#include <vector>

// Words for the user, kept in parts until they are shown: an English pattern whose %1, %2, ... stand for
// its parts, each again words of this kind or a value shown as it is (a name, a path, a number, the
// system's own words). The command-line tool and the trace spell them in English; a window first puts each
// pattern into the user's language. Qt's lupdate collects every Phrase("Context", "pattern") of the sources
// into the windows' translation files, as it does QT_TRANSLATE_NOOP (translations/README.md).
class Wording {
public:
    // The pattern in the reader's language, from its context and its English text.
    using Translator = std::function<std::string(const char* context, const char* pattern)>;

    Wording() = default;
    // A value, shown as it is in every language.
    static Wording Value(std::string text);

    // The next part, for the next of %1, %2, ...
    Wording Arg(Wording part) &&;
    Wording Arg(std::string value) &&;

    bool Empty() const { return m_pattern == nullptr && m_value.empty(); }
    // The whole text: every pattern through the translator when one is given, its parts in their places.
    std::string Spell(const Translator& translate = nullptr) const;

private:
    friend Wording Phrase(const char* context, const char* pattern);

    const char* m_context = nullptr;
    const char* m_pattern = nullptr;  // null for a value
    std::string m_value;
    std::vector<Wording> m_parts;
};

// The words of a pattern, its parts to follow through Arg. Context and pattern are string literals: lupdate
// reads them from the call.
Wording Phrase(const char* context, const char* pattern);
