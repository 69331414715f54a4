#include "platform/CodePage.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

namespace {

bool IsUtf8(const std::string& codeset) {
    return codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8";
}

// Length of the UTF-8 sequence that starts with this byte; 1 for a stray byte.
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

// Converts with iconv; a sequence it cannot convert is skipped (by the length the skip function gives)
// and replaced by the replacement text.
template <typename Skip>
std::string Convert(const char* to, const char* from, const std::string& text, const std::string& replacement,
                    Skip skip) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return text;
    }
    std::string out;
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof(buffer) - outLeft);
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            // An unconvertible or broken sequence: replace it and go on after it.
            const size_t step = std::min(inLeft, skip(static_cast<unsigned char>(*in)));
            out += replacement;
            in += step;
            inLeft -= step;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string SystemCodeset() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && codeset[0] != '\0' ? codeset : "ANSI_X3.4-1968";
}

std::string Utf8ToAnsi(const std::string& utf8) {
    const std::string codeset = SystemCodeset();
    if (IsUtf8(codeset)) {
        return utf8;
    }
    return Convert(codeset.c_str(), "UTF-8", utf8, "?", SequenceLength);
}

std::string AnsiToUtf8(const std::string& ansi) {
    const std::string codeset = SystemCodeset();
    if (IsUtf8(codeset)) {
        // Keep valid UTF-8 as it is; mend broken sequences.
        return Convert("UTF-8", "UTF-8", ansi, "\xEF\xBF\xBD", [](unsigned char) { return size_t{1}; });
    }
    return Convert("UTF-8", codeset.c_str(), ansi, "\xEF\xBF\xBD", [](unsigned char) { return size_t{1}; });
}
