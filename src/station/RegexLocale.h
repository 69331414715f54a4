#pragma once

// libstdc++'s regex compiler narrows every pattern character through the locale's ctype<char>, which fills a
// per-character cache on first use without a lock: two threads compiling patterns at once race on it. This
// fills the cache of the current global locale once, before the first pattern is compiled.
void PrimeRegexLocale();
