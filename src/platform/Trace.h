#pragma once
#include <functional>
#include <string>

// Diagnostic lines for developers, one per failure, as "file(line): text". They go to stderr in debug
// builds; a test can install a sink to capture them instead.
using TraceSink = std::function<void(const std::string& line)>;

// Installs a sink and returns the one it replaces. An empty sink restores the default.
TraceSink SetTraceSink(TraceSink sink);

void TraceLine(const char* file, int line, const std::string& text);

// Debug-build assertion that reports and continues.
void TraceAssert(const char* file, int line, bool condition, const char* expression);

#define TRACE(text) TraceLine(__FILE__, __LINE__, (text))
#define TRACE_ASSERT(expr) TraceAssert(__FILE__, __LINE__, static_cast<bool>(expr), #expr)
