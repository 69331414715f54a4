#include "platform/Trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Where the lines go, as bits: a sink is installed, stderr was asked for, the build or the environment
// wants them on stderr. Constant-initialised, so that objects of static lifetime may trace before or
// after everything else; kUnread until the environment has been looked at.
constexpr int kSink = 1;
constexpr int kAsked = 2;
constexpr int kByDefault = 4;
constexpr int kUnread = 8;
std::atomic<int> g_destinations{kUnread};

// Trace lines are for whoever asks: WHORLIX_DEBUG=1 here, --verbose through SetTraceToStderr. Every build
// keeps them behind this one check, so that a program's own output never depends on how it was built.
int DefaultDestinations() {
    const char* debug = std::getenv("WHORLIX_DEBUG");
    return debug != nullptr && std::strcmp(debug, "1") == 0 ? kByDefault : 0;
}

int Destinations() {
    int now = g_destinations.load(std::memory_order_relaxed);
    if ((now & kUnread) != 0) {
        int expected = now;
        const int read = (now & ~kUnread) | DefaultDestinations();
        g_destinations.compare_exchange_strong(expected, read);
        now = g_destinations.load(std::memory_order_relaxed);
    }
    return now;
}

void SetDestination(int bit, bool bOn) {
    Destinations();
    if (bOn) {
        g_destinations.fetch_or(bit);
    } else {
        g_destinations.fetch_and(~bit);
    }
}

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
    SetDestination(kSink, static_cast<bool>(Sink()));
    return previous;
}

void SetTraceToStderr(bool bOn) {
    SetDestination(kAsked, bOn);
}

bool TraceEnabled() {
    return (Destinations() & (kSink | kAsked | kByDefault)) != 0;
}

void TraceLine(const char* file, int line, const std::string& text) {
    std::string full = std::string(BaseName(file)) + "(" + std::to_string(line) + "): " + text;
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (Sink()) {
        Sink()(full);
        return;
    }
    if ((Destinations() & (kAsked | kByDefault)) != 0) {
        std::fprintf(stderr, "%s\n", full.c_str());
    }
}

void TraceAssert(const char* file, int line, bool condition, const char* expression) {
    if (!condition && TraceEnabled()) {
        TraceLine(file, line, std::string("Assertion failed: ") + expression);
    }
}
