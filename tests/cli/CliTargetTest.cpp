// Output files are checked before the first packet: a target that cannot be written costs no finger wait,
// no database read and no exchange at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "CliInProcess.h"
#include "SimulatedPort.h"
#include "store/ScratchFolder.h"

namespace {

TEST(CliTarget, AnUnwritableTargetIsRefusedBeforeAnythingIsSent) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    // Slot 1 holds a template, so "template get --id 1" has something to fetch, and any refusal
    // can only come from the output file.
    ASSERT_TRUE(port.module.EnrollFinger(1, 7));
    ScratchFolder scratch;
    const std::string fifo = scratch.Path("fifo");
    // Three targets that cannot be written as a regular file: a FIFO, the scratch folder itself,
    // and a path under folders that do not exist.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = scratch.Path("");
    const std::string missing = scratch.Path("no/such/folder/file");
    struct Case {
        std::vector<std::string> command;
        const char* windowText;
    };
    const Case commands[] = {
        {{"image", "get", "-o"}, "Save Fail!!!"},
        {{"backup", "-o"}, "Error creating backup file!"},
        {{"template", "get", "--id", "1", "-o"}, "Error creating template file!"},
    };
    for (const Case& c : commands) {
        for (const std::string& target : {fifo, folder, missing}) {
            SCOPED_TRACE(c.command[0] + " " + target);
            // Cleared on each pass, so the emptiness check at the end of the loop covers only this
            // command.
            port.module.ClearReceivedCommands();
            std::vector<std::string> command = c.command;
            command.push_back(target);
            const CliOutcome outcome = RunCli(port.Args(command));
            EXPECT_EQ(outcome.status, 4) << outcome.err;
            // The message is built as the target, a colon, the window text, then an opening
            // parenthesis; the text after it is not checked.
            EXPECT_NE(outcome.err.find(target + ": " + c.windowText + " ("), std::string::npos)
                << outcome.err;
            EXPECT_TRUE(port.module.ReceivedCommands().empty());
        }
    }
}

}  // namespace
