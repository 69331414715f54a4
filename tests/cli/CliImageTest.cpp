// Finger images: capture and save, enroll from image files, identify the finger of an image file.
#include <gtest/gtest.h>

#include <fstream>

#include "CliInProcess.h"
#include "CliJson.h"
#include "SimulatedPort.h"
#include "imaging/GrayBmp.h"
#include "store/ScratchFolder.h"
#include "support/TestSupport.h"

namespace {

// A substring test, used on the error messages below.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CliImage : public ::testing::Test {
protected:
    // An empty scratch path means no folder was made, and every file path built from it would
    // point nowhere.
    void SetUp() override {
        ASSERT_TRUE(port.started);
        ASSERT_FALSE(scratch.Path().empty());
    }
    CliOutcome Run(std::vector<std::string> command) { return RunCli(port.Args(std::move(command))); }
    // "--json" goes before the subcommand. Each stdout line is parsed as one object. If parsing
    // fails, the test is marked failed and an empty list comes back, so the size checks fail too.
    std::vector<Json> RunJson(std::vector<std::string> command) {
        command.insert(command.begin(), "--json");
        const CliOutcome outcome = Run(command);
        auto objects = JsonLines(outcome.out);
        EXPECT_TRUE(objects.has_value()) << outcome.out;
        return objects.value_or(std::vector<Json>{});
    }

    // The program and the module on a virtual clock: finger waits and the pauses between the chunks of an
    // image take no real time.
    VirtualTime time;
    // Declared after time, so it is built after the virtual clock and destroyed before it.
    SimulatedPort port;  // finger 7
    ScratchFolder scratch;
};

TEST_F(CliImage, ImageGetSavesTheCaptureAsGreyBmp) {
    const std::string full = scratch.Path("full.bmp");
    const CliOutcome outcome = Run({"image", "get", "-o", full});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Uploading finger image is sucess.\n");
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0;
    ASSERT_EQ(LoadBmpGray(full.c_str(), pixels, width, height, 90000), 0);
    const SimImage captured = port.module.CurrentImage();
    EXPECT_EQ(width, captured.width);
    EXPECT_EQ(height, captured.height);
    // Every pixel of the saved file must equal the module's current capture.
    EXPECT_TRUE(std::equal(pixels.get(), pixels.get() + width * height, captured.pixels.begin()));
    EXPECT_FALSE(port.module.IsSensorOn());

    std::vector<Json> quarter = RunJson({"image", "get", "--quarter", "-o", scratch.Path("q.bmp")});
    ASSERT_EQ(quarter.size(), 1u);
    EXPECT_EQ(quarter[0]["ok"], true) << StringOf(quarter[0]["text"]);
    // With --quarter, the JSON sizes are even, and the width matches the saved file.
    EXPECT_EQ(NumberOf(quarter[0]["width"]) % 2, 0);
    EXPECT_EQ(NumberOf(quarter[0]["height"]) % 2, 0);
    ASSERT_EQ(LoadBmpGray(scratch.Path("q.bmp").c_str(), pixels, width, height, 90000), 0);
    EXPECT_EQ(quarter[0]["width"], width);
    // The first pixel equals its right neighbour and the pixel one row below, at index width.
    EXPECT_EQ(pixels[0], pixels[1]);
    EXPECT_EQ(pixels[0], pixels[static_cast<size_t>(width)]);
}

// Two captures of finger 7 make template 33. An image of that finger then identifies as 33, and
// the live finger verifies against it.
TEST_F(CliImage, ImagesEnrollAndIdentifyTheLiveFinger) {
    const std::string a = scratch.Path("a.bmp");
    const std::string b = scratch.Path("b.bmp");
    ASSERT_EQ(Run({"image", "get", "-o", a}).status, 0);
    ASSERT_EQ(Run({"image", "get", "-o", b}).status, 0);
    std::vector<Json> enrolled = RunJson({"enroll-images", "--id", "33", a, b});
    ASSERT_EQ(enrolled.size(), 1u);
    EXPECT_EQ(enrolled[0]["ok"], true) << StringOf(enrolled[0]["text"]);
    EXPECT_EQ(enrolled[0]["text"], "Result : Success\nTemplate No : 33");
    EXPECT_EQ(port.module.TemplateState(33), SimSlot::Valid);

    std::vector<Json> identified = RunJson({"identify-image", a});
    ASSERT_EQ(identified.size(), 1u);
    EXPECT_EQ(identified[0]["id"], 33);
    // The live finger matches the template made from its images.
    const CliOutcome verify = Run({"verify", "--id", "33"});
    EXPECT_EQ(verify.status, 0) << verify.err;
}

TEST_F(CliImage, ImageFilesThatDoNotFitExitWithFour) {
    const std::string wrongSize = scratch.Path("wrong.bmp");
    std::vector<uint8_t> pixels(200 * 258, 128);
    // 200 x 258 is a size the tool refuses; SaveGrayBmp returns 1 when the file is written.
    ASSERT_EQ(SaveGrayBmp(wrongSize.c_str(), 200, 258, pixels.data()), 1);
    // 3000 bytes that do not form a bitmap.
    scratch.File("garbage.bmp", 3000);
    // Clears the module's log, so the check below sees only the commands these cases sent.
    port.module.ClearReceivedCommands();
    struct Case {
        std::vector<std::string> command;
        std::string why;
    };
    const Case cases[] = {
        {{"identify-image", wrongSize}, "Image size is not correct! (200 x 258)"},
        {{"identify-image", scratch.Path("garbage.bmp")}, "Load Fail!!!"},
        {{"identify-image", scratch.Path("missing.bmp")}, "Load Fail!!!"},
        {{"enroll-images", "--id", "4", wrongSize}, "Image size is not correct!"},
        {{"image", "get", "-o", scratch.Path("no/folder.bmp")}, "Save Fail!!!"},
    };
    // Each file problem ends with status 4, and the reason is given on stderr.
    for (const Case& c : cases) {
        const CliOutcome outcome = Run(c.command);
        EXPECT_EQ(outcome.status, 4) << c.command.back() << ": " << outcome.err;
        EXPECT_TRUE(Contains(outcome.err, c.why)) << outcome.err;
    }
    // Only the capture of the last case talked to the module.
    for (const uint16_t command : port.module.ReceivedCommands()) {
        // The image upload command never appears, so none of the refused files was sent.
        EXPECT_NE(command, CMD_DOWN_IMAGE);
    }
    // The failed save still leaves the sensor off.
    EXPECT_FALSE(port.module.IsSensorOn());
}

TEST_F(CliImage, TheProgressBarAppearsOnATerminalOnly) {
    const std::string file = scratch.Path("p.bmp");
    CliRunOptions terminal;
    terminal.stderrTerminal = true;
    const CliOutcome shown = RunCli(port.Args({"image", "get", "-o", file}), terminal);
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(Contains(shown.err, "] 100% Uploading image")) << shown.err;
    // "\r[" shows the bar being redrawn over the same line.
    EXPECT_TRUE(Contains(shown.err, "\r[")) << shown.err;

    const CliOutcome piped = Run({"image", "get", "-o", file});
    EXPECT_EQ(piped.status, 0);
    // With stderr piped, no percentage is written at all.
    EXPECT_FALSE(Contains(piped.err, "%")) << piped.err;

    // The copy keeps stderrTerminal set, so the empty stderr comes from -q alone.
    CliRunOptions quietTerminal = terminal;
    const CliOutcome quiet = RunCli(port.Args({"-q", "image", "get", "-o", file}), quietTerminal);
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
