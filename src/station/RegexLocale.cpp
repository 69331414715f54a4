/*
 * Narrows each of the 256 char values once through the current global locale's ctype facet.
 * call_once makes concurrent first callers wait for that single fill.
 */
#include "station/RegexLocale.h"

#include <locale>
#include <mutex>

void PrimeRegexLocale() {
    static std::once_flag primed;
    std::call_once(primed, [] {
        const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
        for (int c = 0; c < 256; ++c) {
            static_cast<void>(ctype.narrow(static_cast<char>(c), '\0'));
        }
    });
}
