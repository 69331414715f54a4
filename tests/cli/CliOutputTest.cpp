// Results that cannot be written are not lost in silence: a full disk or a closed pipe on stdout is an
// error with its line on stderr.
#include <gtest/gtest.h>

#include <string>

#include "CliProcess.h"

namespace {

TEST(CliOutput, AResultThatCannotBeWrittenIsAnErrorNamedOnStderr) {
    for (const char* format : {"", "--json"}) {
        SCOPED_TRACE(format);
        CliProcess::Options options;
        options.stdoutPath = "/dev/full";
        std::vector<std::string> args{"--port", "Simulator", "count"};
        if (format[0] != '\0') {
            args.insert(args.begin(), format);
        }
        const CliOutcome outcome = CliProcess(args, options).Wait();
        EXPECT_EQ(outcome.status, 4) << outcome.err;
        EXPECT_NE(outcome.err.find(
                      "whorlix-cli: the results could not be written to standard output: No space left"),
                  std::string::npos)
            << outcome.err;
    }
}

}  // namespace
