#pragma once
// toml++, header-only and without exceptions (TOML_HEADER_ONLY and TOML_EXCEPTIONS are set for the whole
// library by its build), with its assertions left out in every build. Version 3.3 asserts that a table
// header's key starts as a key should before it checks that very thing and reports it as a parse error: a
// plan holding "[[[a]]]" would end a build without NDEBUG at the assertion, and would be an assumption that
// does not hold where the compiler takes assertions as assumptions.
#ifdef NDEBUG
#define WHORLIX_TOML_KEEP_NDEBUG
#undef NDEBUG
#endif
#define TOML_ASSERT(expr) static_cast<void>(0)
#include <toml++/toml.h>
#ifdef WHORLIX_TOML_KEEP_NDEBUG
#define NDEBUG
#undef WHORLIX_TOML_KEEP_NDEBUG
#endif
