#include "platform/Trace.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Never destroyed: objects with static lifetime (the serial port among them) may still trace while the
// program exits.
std::mutex& SinkMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

TraceSink& Sink() {
    static auto* sink = new TraceSink;
    return *sink;
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

TraceSink SetTraceSink(TraceSink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    TraceSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

void TraceLine(const char* file, int line, const std::string& text) {
    std::string full = std::string(BaseName(file)) + "(" + std::to_string(line) + "): " + text;
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (Sink()) {
        Sink()(full);
        return;
    }
#ifndef NDEBUG
    std::fprintf(stderr, "%s\n", full.c_str());
#endif
}

void TraceAssert(const char* file, int line, bool condition, const char* expression) {
    if (!condition) {
        TraceLine(file, line, std::string("Assertion failed: ") + expression);
    }
}
