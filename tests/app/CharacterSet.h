#pragma once
#include <clocale>
#include <string>

// Switches the character type of the C locale, and with it the narrow character set that serial numbers
// and notes are converted to, for the life of the object.
class CharacterSet {
public:
    explicit CharacterSet(const char* locale) : m_previous(std::setlocale(LC_CTYPE, nullptr)) {
        m_active = std::setlocale(LC_CTYPE, locale) != nullptr;
    }
    ~CharacterSet() { std::setlocale(LC_CTYPE, m_previous.c_str()); }
    CharacterSet(const CharacterSet&) = delete;
    CharacterSet& operator=(const CharacterSet&) = delete;
    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};
