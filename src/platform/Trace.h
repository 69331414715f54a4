#pragma once
#include <functional>
#include <string>

// Diagnostic lines for developers, one per failure, as "file(line): text". They go to stderr when asked
// for (--verbose, or WHORLIX_DEBUG=1 in the environment), in every build alike; a test can install a sink
// to capture them instead. While nobody reads them, TRACE costs one check of a flag: the text is not even
// put together.
using TraceSink = std::function<void(const std::string& line)>;

// Installs a sink and returns the one it replaces. An empty sink restores the default.
TraceSink SetTraceSink(TraceSink sink);

// Writes the lines to stderr from now on (true), or only when WHORLIX_DEBUG=1 asks for them (false).
void SetTraceToStderr(bool bOn);

// True when a line written now would go anywhere: a sink is installed or stderr takes the lines.
bool TraceEnabled();

void TraceLine(const char* file, int line, const std::string& text);

// Debug-build assertion that reports and continues.
void TraceAssert(const char* file, int line, bool condition, const char* expression);

// An expression, so that it also fits where the driver records a failure and traces it in one go.
#define TRACE(text) (TraceEnabled() ? TraceLine(__FILE__, __LINE__, (text)) : void())
#define TRACE_ASSERT(expr) TraceAssert(__FILE__, __LINE__, static_cast<bool>(expr), #expr)
