/*
 * Builds words from a pattern and its parts, then spells them by putting each part's own spelled
 * text in place of its %n. When a translator is given, every pattern, the parts' included, is
 * translated on the way.
 */
#include "protocol/Wording.h"

Wording Wording::Value(std::string text) {
    Wording words;
    words.m_value = std::move(text);
    return words;
}

Wording Phrase(const char* context, const char* pattern) {
    Wording words;
    words.m_context = context;
    words.m_pattern = pattern;
    return words;
}

// Called on a temporary, so Phrase(...).Arg(a).Arg(b) chains by moving the parts along.
Wording Wording::Arg(Wording part) && {
    m_parts.push_back(std::move(part));
    return std::move(*this);
}

Wording Wording::Arg(std::string value) && {
    return std::move(*this).Arg(Value(std::move(value)));
}

std::string Wording::Spell(const Translator& translate) const {
    if (m_pattern == nullptr) {
        return m_value;
    }
    const std::string pattern = translate ? translate(m_context, m_pattern) : std::string(m_pattern);
    // One pass: a part's own text is never searched for places.
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // Only %1 to %9 are places. A % with any other follower, or one past the parts given,
        // stays as written: with two parts, "%1: %3" gives the first part followed by ": %3".
        const size_t part = static_cast<size_t>(next - '1');
        if (pattern[i] == '%' && next >= '1' && next <= '9' && part < m_parts.size()) {
            text += m_parts[part].Spell(translate);
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}
