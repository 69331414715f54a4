// Templates as files: get, put, and a folder of them, with the duplication check handled as the window does.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "CliInProcess.h"
#include "CliJson.h"
#include "CliProcess.h"
#include "SimulatedPort.h"
#include "store/ScratchFolder.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is read as bytes; if the file cannot be opened, no bytes come back and the
    // result is an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next line runs.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string TemplateBytes(const SimModule& module, int id) {
    SimTemplate bytes{};
    // EXPECT rather than ASSERT, so the helper can return a value; a failed read still returns the
    // zero-initialised buffer, and the comparison that follows then fails.
    EXPECT_TRUE(module.GetTemplate(id, bytes));
    return std::string(bytes.begin(), bytes.end());
}

class CliTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(port.started);
        ASSERT_FALSE(scratch.Path().empty());
    }
    CliOutcome Run(std::vector<std::string> command) { return RunCli(port.Args(std::move(command))); }
    Json RunJson(std::vector<std::string> command, int expectedStatus = 0) {
        // The JSON flag is put before the command words; the expected exit status is passed on, so
        // callers can ask for a failing run's object.
        command.insert(command.begin(), "--json");
        return OnlyJsonObject(Run(command), expectedStatus);
    }

    SimulatedPort port{-1};
    ScratchFolder scratch;
};

TEST_F(CliTemplate, GetThenPutMovesTheSameBytes) {
    ASSERT_TRUE(port.module.EnrollFinger(3, 4));
    const std::string file = scratch.Path("three.fpt");
    Json got = RunJson({"template", "get", "--id", "3", "-o", file});
    // 498 is the size of one template file, the same size the size checks in the unreadable-file
    // cases below use.
    EXPECT_EQ(got["bytes"], 498);
    EXPECT_EQ(got["file"], file);
    EXPECT_EQ(ReadFile(file), TemplateBytes(port.module, 3));

    // The duplication check is turned off first; with it on, storing finger 4's bytes again at ID
    // 20 would be refused as a copy of ID 3, as the next test shows.
    EXPECT_EQ(Run({"param", "set", "duplication-check", "0"}).status, 0);
    const CliOutcome put = Run({"template", "put", "--id", "20", file});
    EXPECT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(put.out, "Result : Success\n");
    EXPECT_EQ(TemplateBytes(port.module, 20), ReadFile(file));
}

TEST_F(CliTemplate, PutOfAFingerAlreadyThereNamesItsId) {
    ASSERT_TRUE(port.module.EnrollFinger(3, 4));
    const std::string file = scratch.Path("three.fpt");
    ASSERT_EQ(Run({"template", "get", "--id", "3", "--output", file}).status, 0);
    // The check is left at its setting from start-up, so storing ID 3's bytes at ID 4 ends with
    // status 1, result 24 and the ID of the slot that already holds them.
    Json json = RunJson({"template", "put", "--id", "4", file}, 1);
    EXPECT_EQ(json["result"], 24);
    EXPECT_EQ(json["duplicate_id"], 3);
    // The refused put leaves slot 4 empty.
    EXPECT_EQ(port.module.TemplateState(4), SimSlot::Empty);
}

TEST_F(CliTemplate, FileNamesThatAreNotUtf8StillGiveValidJson) {
    ASSERT_TRUE(port.module.EnrollFinger(3, 4));
    // Names in another code page: the byte 0xFF is no UTF-8, and JSON shows it as U+FFFD.
    struct Case {
        std::vector<std::string> command;
        int status;
        const char* key;
        std::string start;
    };
    const Case cases[] = {
        {{"template", "get", "--id", "3", "-o", scratch.Path("t\xff.fpt")},
         0,
         "file",
         scratch.Path("t\xef\xbf\xbd.fpt")},
        {{"template", "put", "--id", "5", scratch.Path("gone\xff.fpt")},
         4,
         "error",
         scratch.Path("gone\xef\xbf\xbd.fpt") + ": Error opening template file!"},
    };
    for (const Case& c : cases) {
        Json json = RunJson(c.command, c.status);
        // rfind from position 0 can only match at the start, so this is a prefix test; the error
        // message may go on past the text given.
        EXPECT_EQ(StringOf(json[c.key]).rfind(c.start, 0), 0u) << json;
    }
    // The file itself has the name as given.
    EXPECT_EQ(ReadFile(scratch.Path("t\xff.fpt")), TemplateBytes(port.module, 3));
}

TEST_F(CliTemplate, FilesThatCannotBeReadOrWrittenExitWithFour) {
    ASSERT_TRUE(port.module.EnrollFinger(3, 4));
    // 300 bytes is too short and 499 is one byte too long; the messages differ for the two cases.
    WriteFile(scratch.Path("short.fpt"), std::string(300, 'x'));
    WriteFile(scratch.Path("long.fpt"), std::string(499, 'x'));
    // A folder and a FIFO carry the .fpt name but are not regular files, so both are refused
    // whether read by put or written by get.
    mkdir(scratch.Path("folder.fpt").c_str(), 0700);
    mkfifo(scratch.Path("fifo.fpt").c_str(), 0600);
    struct Case {
        std::vector<std::string> command;
        std::string why;
    };
    const Case cases[] = {
        {{"template", "put", "--id", "5", scratch.Path("missing.fpt")}, "Error opening template file!"},
        {{"template", "put", "--id", "5", scratch.Path("short.fpt")}, "it holds 300 bytes, a template 498"},
        {{"template", "put", "--id", "5", scratch.Path("long.fpt")}, "it holds more than 498 bytes"},
        {{"template", "put", "--id", "5", scratch.Path("folder.fpt")}, "Error opening template file!"},
        {{"template", "put", "--id", "5", scratch.Path("fifo.fpt")}, "Error opening template file!"},
        {{"template", "get", "--id", "3", "-o", scratch.Path("folder.fpt")}, "Error creating template file!"},
        {{"template", "get", "--id", "3", "-o", scratch.Path("fifo.fpt")}, "Error creating template file!"},
        {{"template", "get", "--id", "3", "-o", scratch.Path("no/such/folder.fpt")},
         "Error creating template file!"},
        {{"template", "put-dir", "--from-id", "1", scratch.Path("nowhere")}, "cannot read the folder"},
    };
    // Cleared once, before every case, so the command list checked after the loop gathers all
    // cases together.
    port.module.ClearReceivedCommands();
    for (const Case& c : cases) {
        const CliOutcome outcome = Run(c.command);
        EXPECT_EQ(outcome.status, 4) << c.command.back() << ": " << outcome.err;
        EXPECT_TRUE(Contains(outcome.err, c.why)) << outcome.err;
    }
    // Only the two gets reached the module; no put sent anything.
    for (const uint16_t command : port.module.ReceivedCommands()) {
        EXPECT_TRUE(command == CMD_LOAD_TEMPLATE || command == CMD_UP_TEMPLATE) << command;
    }
    // An empty slot 5 confirms that no put stored anything.
    EXPECT_EQ(port.module.TemplateState(5), SimSlot::Empty);
}

class CliTemplateFolder : public CliTemplate {
protected:
    // Template files of distinct fingers, named so that natural order differs from byte order.
    void SetUp() override {
        CliTemplate::SetUp();
        for (int finger = 1; finger <= 4; ++finger) {
            // Four different fingers at IDs 101 to 104, so each stored slot can be matched to the
            // one file it came from.
            ASSERT_TRUE(port.module.EnrollFinger(100 + finger, static_cast<uint32_t>(finger)));
        }
        folder = scratch.Path("batch");
        mkdir(folder.c_str(), 0700);
        // Entry i is the file of ID 101 + i: t10.fpt holds 101, t2.fpt 102, t1.FPT 103 and t3.fpt
        // 104; the upper-case extension is still taken as a template file.
        const char* names[] = {"t10.fpt", "t2.fpt", "t1.FPT", "t3.fpt"};
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(Run({"template", "get", "--id", std::to_string(101 + i), "-o", folder + "/" + names[i]})
                          .status,
                      0);
        }
        WriteFile(folder + "/t2b.fpt", std::string(100, 'x'));    // too short: skipped
        WriteFile(folder + "/notes.txt", std::string(498, 'x'));  // not a template file
        // The source slots are emptied and the command log cleared, so each test sees only its own
        // put-dir traffic.
        ASSERT_EQ(Run({"delete", "--range", "101-104"}).status, 0);
        port.module.ClearReceivedCommands();
    }

    std::string folder;
};

TEST_F(CliTemplateFolder, StoresInNaturalOrderWithTheDuplicationCheckOffAndBack) {
    Json json = RunJson({"template", "put-dir", "--from-id", "50", folder});
    // Five .fpt files are counted: the four templates and t2b.fpt. notes.txt is not counted, and
    // the short t2b.fpt is the one skipped.
    EXPECT_EQ(json["files"], 5);
    EXPECT_EQ(json["stored"], 4);
    EXPECT_EQ(json["first_id"], 50);
    EXPECT_EQ(json["last_id"], 53);
    ASSERT_EQ(ItemCount(json["skipped"]), 1u);
    EXPECT_EQ(json["skipped"][0], folder + "/t2b.fpt");
    EXPECT_EQ(json["text"], "Downloaded Template Count : 4");
    // t1.FPT, t2, t3, t10: the files of IDs 103, 102, 104, 101.
    const std::string order[] = {"t1.FPT", "t2.fpt", "t3.fpt", "t10.fpt"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(TemplateBytes(port.module, 50 + i), ReadFile(folder + "/" + order[i])) << order[i];
    }
    const std::vector<uint16_t> sent = port.module.ReceivedCommands();
    ASSERT_GE(sent.size(), 3u);
    // The run first reads the parameter, then sets it to turn the check off, and its last command
    // sets it back; the value 1 afterwards shows the setting was restored.
    EXPECT_EQ(sent.front(), CMD_GET_PARAM);
    EXPECT_EQ(sent[1], CMD_SET_PARAM);
    EXPECT_EQ(sent.back(), CMD_SET_PARAM);
    EXPECT_EQ(port.module.Params().duplicationCheck, 1u);
}

TEST_F(CliTemplateFolder, EndsAtTheCapacityAndOnTheFirstFailure) {
    Json capped = RunJson({"--capacity", "500", "template", "put-dir", "--from-id", "499", folder});
    // Starting at 499 with a capacity of 500 leaves only IDs 499 and 500, so two files are stored
    // and 501 stays empty.
    EXPECT_EQ(capped["stored"], 2);
    EXPECT_EQ(capped["last_id"], 500);
    EXPECT_EQ(port.module.TemplateState(501), SimSlot::Empty);
    // Without --capacity, the module's own: the last of its IDs.
    Json own = RunJson({"template", "put-dir", "--from-id", "2999", folder});
    // From 2999, only 2999 and 3000 are free before the end, so the module's own capacity here
    // ends at ID 3000.
    EXPECT_EQ(own["stored"], 2);
    EXPECT_EQ(own["last_id"], 3000);

    // Two files stored, then the module refuses bytes that are no template.
    WriteFile(folder + "/t2c.fpt", std::string(498, 'x'));
    // IDs 10 and 11 take t1.FPT and t2.fpt. The 498 x bytes of t2c.fpt pass the size check but the
    // module answers 23, so the run stops there, reports 11 as the last ID, and still turns the
    // check back on.
    Json failed = RunJson({"template", "put-dir", "--from-id", "10", folder}, 1);
    EXPECT_EQ(failed["stored"], 2);
    EXPECT_EQ(failed["last_id"], 11);
    EXPECT_EQ(failed["result"], 23);
    EXPECT_EQ(failed["text"], "Invalid Template Data");
    EXPECT_EQ(port.module.Params().duplicationCheck, 1u);
}

TEST_F(CliTemplateFolder, CtrlCStopsBetweenFilesAndPutsTheCheckBack) {
    // Many files, and a module slow to answer, so that Ctrl+C comes in the middle.
    for (int i = 0; i < 40; ++i) {
        // 40 copies of t3.fpt plus the four originals make 44 storable files, which is why fewer
        // than 44 must be stored.
        std::filesystem::copy_file(folder + "/t3.fpt", folder + "/u" + std::to_string(i) + ".fpt");
    }
    port.endpoint.Faults().SetDelay(20);
    CliProcess program(port.Args({"--json", "template", "put-dir", "--from-id", "1", folder}));
    // The signal is sent only once three templates are in, so the stop falls in the middle of the
    // run.
    ASSERT_TRUE(WaitUntil([&] { return port.module.TemplateCount() >= 3; }));
    program.Signal(SIGINT);
    const CliOutcome outcome = program.Wait();
    // Ctrl+C ends the run with status 130, and the output is still exactly one JSON object.
    EXPECT_EQ(outcome.status, 130) << outcome.err;
    auto objects = JsonLines(outcome.out);
    ASSERT_TRUE(objects && objects->size() == 1) << outcome.out;
    const int stored = static_cast<int>(NumberOf((*objects)[0]["stored"]));
    EXPECT_GE(stored, 3);
    EXPECT_LT(stored, 44);
    // The module holds exactly as many templates as the report says were stored, so no file went
    // in after the count was taken.
    EXPECT_EQ(port.module.TemplateCount(), stored);
    EXPECT_EQ(port.module.Params().duplicationCheck, 1u);
    EXPECT_FALSE(port.module.IsSensorOn());
}

}  // namespace
