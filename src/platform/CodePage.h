#pragma once
#include <string>

// Text in the system's narrow character set (the locale's, UTF-8 on most systems), as files names, the
// module's serial number and notes carry it. The program's own text is UTF-8.

// The locale's character set, e.g. "UTF-8".
std::string SystemCodeset();

// Converts UTF-8 text to the narrow character set; a character it cannot hold becomes '?'.
std::string Utf8ToAnsi(const std::string& utf8);

// Converts narrow text to UTF-8; a byte sequence that is not valid there becomes U+FFFD.
std::string AnsiToUtf8(const std::string& ansi);
