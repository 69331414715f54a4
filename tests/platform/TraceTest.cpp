// The trace lines: put together only while someone reads them, and written to stderr once asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Trace.h"
#include "support/TestSupport.h"

namespace {

// What the code writes to stderr for the life of the object.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = dup(STDERR_FILENO);
        if (m_file != nullptr) {
            dup2(fileno(m_file), STDERR_FILENO);
        }
    }
    ~StderrCapture() { Restore(); }
    std::string Text() {
        Restore();
        std::string text;
        if (m_file != nullptr) {
            std::rewind(m_file);
            char piece[256];
            size_t got;
            while ((got = std::fread(piece, 1, sizeof(piece), m_file)) > 0) {
                text.append(piece, got);
            }
        }
        return text;
    }

private:
    void Restore() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
    }
    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

// The text of a line, counting how often it was put together.
std::string Counted(int& count, const char* text) {
    ++count;
    return text;
}

TEST(Trace, TheTextIsPutTogetherOnlyWhileSomeoneReadsIt) {
    int made = 0;
    {
        TraceCapture capture;
        EXPECT_TRUE(TraceEnabled());
        TRACE(Counted(made, "read by the sink"));
        EXPECT_EQ(made, 1);
        EXPECT_TRUE(capture.OneLineEndingWith("): read by the sink"))
            << testing::PrintToString(capture.Lines());
    }
    // Without a sink the build and the environment decide; the text is made exactly when it goes somewhere.
    TRACE(Counted(made, "maybe to stderr"));
    EXPECT_EQ(made, TraceEnabled() ? 2 : 1);
}

TEST(Trace, VerboseWritesTheLinesToStderrWithFileAndLine) {
    SetTraceToStderr(true);
    StderrCapture err;
    EXPECT_TRUE(TraceEnabled());
    TRACE("CSerial::Open - Unable to open port");
    const int line = __LINE__ - 1;
    const std::string text = err.Text();
    SetTraceToStderr(false);
    EXPECT_EQ(text, "TraceTest.cpp(" + std::to_string(line) + "): CSerial::Open - Unable to open port\n");

    // Asked no more, and with nothing in the environment, nothing is written.
    if (std::getenv("WHORLIX_DEBUG") == nullptr) {
        StderrCapture quiet;
        EXPECT_FALSE(TraceEnabled());
        TRACE("not written");
        EXPECT_EQ(quiet.Text(), "");
    }
}

TEST(Trace, ASinkTakesTheLinesInsteadOfStderr) {
    SetTraceToStderr(true);
    StderrCapture err;
    {
        TraceCapture capture;
        TRACE("to the sink");
        EXPECT_EQ(capture.Lines().size(), 1u);
    }
    SetTraceToStderr(false);
    EXPECT_EQ(err.Text(), "");
}

}  // namespace
