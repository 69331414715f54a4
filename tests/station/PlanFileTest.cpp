// Plan files: the example loads whole, and every kind of mistake is refused with its line before any
// module is touched.
#include "station/PlanFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "station/Sha256.h"
#include "store/ScratchFolder.h"
#include "support/FileKinds.h"

using namespace filekinds;

namespace {

// The bytes whose digests the example plan pins for its firmware and backup files.
// The files the example plan names lie beside it.
const std::string kFirmwareBytes = ContentOf(WHORLIX_SOURCE_DIR "/docs/fw-2.90.bin");
const std::string kSiteBytes = ContentOf(WHORLIX_SOURCE_DIR "/docs/site.fpdb");
constexpr char kFirmwareSha[] = "0f01988788badc7d7f589756a666df41b7d777dd50c669417f38a354f0e8d0a0";

std::string Sha256Of(const std::string& bytes) {
    return Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A folder with the example plan's files in it.
class PlanFolder : public ScratchFolder {
public:
    PlanFolder() {
        std::ofstream(Path("fw-2.90.bin"), std::ios::binary) << kFirmwareBytes;
        std::ofstream(Path("site.fpdb"), std::ios::binary) << kSiteBytes;
    }
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
};

std::string AllTexts(const PlanLoad& load) {
    std::string texts;
    for (const PlanError& error : load.errors) {
        texts += error.Text() + "\n";
    }
    return texts;
}

TEST(PlanFile, ExamplePlanLoadsWithEveryField) {
    PlanFolder folder;
    const std::string example = ContentOf(WHORLIX_SOURCE_DIR "/docs/station-plan.example.toml");
    ASSERT_FALSE(example.empty());
    const std::string path = folder.Write("plan.toml", example);

    const PlanLoad load = LoadPlanFile(path);
    ASSERT_TRUE(load.plan) << AllTexts(load);
    EXPECT_TRUE(load.errors.empty());
    const Plan& plan = *load.plan;
    EXPECT_EQ(plan.name, "WX-200 end of line");
    EXPECT_EQ(plan.path, path);
    EXPECT_EQ(plan.sha256, Sha256Of(example));
    EXPECT_FALSE(plan.link.usb);
    EXPECT_EQ(plan.link.baud, 57600u);
    EXPECT_EQ(plan.link.deviceId, 1);
    EXPECT_EQ(plan.link.password, 0u);

    const std::vector<StepKind> kinds = {
        StepKind::DeviceInfo,    StepKind::Firmware, StepKind::Parameters, StepKind::SerialNumber,
        StepKind::AdjustSensor,  StepKind::Image,    StepKind::Smoke,      StepKind::Restore,
        StepKind::EmptyDatabase, StepKind::Standby};
    ASSERT_EQ(plan.steps.size(), kinds.size());
    std::vector<int> headers;
    std::istringstream lines(example);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line == "[[step]]") {
            headers.push_back(number);
        }
    }
    ASSERT_EQ(headers.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        const PlanStep& step = plan.steps[i];
        EXPECT_EQ(step.kind, kinds[i]) << i;
        EXPECT_EQ(step.name, i == 0 ? "identify" : StepKindName(kinds[i])) << i;
        EXPECT_EQ(step.continueOnFail, kinds[i] == StepKind::Image) << i;
        EXPECT_EQ(step.line, headers[i]) << "the line of its [[step]] header";
    }
    const DeviceInfoSettings& info = plan.steps[0].deviceInfo;
    EXPECT_EQ(info.infoPattern, "fingerprint module");
    EXPECT_EQ(info.versionPattern, "FW V([0-9.]+)");
    EXPECT_EQ(info.version, "^2\\.9");

    const FirmwareSettings& firmware = plan.steps[1].firmware;
    EXPECT_EQ(firmware.version, "2.90");
    EXPECT_EQ(firmware.versionPattern, "FW V([0-9.]+)");
    EXPECT_EQ(firmware.file, folder.Path("fw-2.90.bin")) << "resolved against the plan's folder";
    EXPECT_EQ(firmware.sha256, kFirmwareSha);

    const std::vector<ParameterSetting>& parameters = plan.steps[2].parameters;
    ASSERT_EQ(parameters.size(), 3u);
    const char* names[] = {"security-level", "duplication-check", "baudrate"};
    const uint32_t values[] = {3, 1, 6};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(parameters[i].name, names[i]) << "in the file's order, not sorted";
        EXPECT_EQ(parameters[i].value, values[i]);
    }

    const SerialNumberSettings& serial = plan.steps[3].serialNumber;
    EXPECT_EQ(serial.pattern, "WX3-{counter:06}");
    EXPECT_EQ(serial.counter, "wx3");
    EXPECT_EQ(serial.first, 1);

    const ImageSettings& image = plan.steps[5].image;
    EXPECT_EQ(image.meanGrey.low, 40);
    EXPECT_EQ(image.meanGrey.high, 200);
    EXPECT_EQ(image.greySpread.low, 10);
    EXPECT_FALSE(image.greySpread.high);
    EXPECT_EQ(image.coverage.low, 0.6);
    EXPECT_EQ(image.coverage.high, 1.0);
    EXPECT_EQ(image.fingerWaitMs, 10000u);

    EXPECT_EQ(plan.steps[6].smoke.id, 2999);
    EXPECT_EQ(plan.steps[6].smoke.fingerWaitMs, 10000u);

    const RestoreSettings& restore = plan.steps[7].restore;
    EXPECT_EQ(restore.file, folder.Path("site.fpdb"));
    EXPECT_EQ(restore.sha256, Sha256Of(kSiteBytes));
    EXPECT_TRUE(restore.clean);
}

// What a plan leaves out takes its default; an unnamed counter is the plan's name.
TEST(PlanFile, DefaultsFillWhatAPlanLeavesOut) {
    PlanFolder folder;
    const PlanLoad load = ParsePlanText(R"(name = "line 4"
[[step]]
kind = "serial-number"
pattern = "S{counter}"
[[step]]
kind = "image"
[[step]]
kind = "restore"
file = "site.fpdb"
clean = false
)",
                                        folder.Path("plan.toml"));
    ASSERT_TRUE(load.plan) << AllTexts(load);
    const Plan& plan = *load.plan;
    EXPECT_FALSE(plan.link.usb);
    EXPECT_EQ(plan.link.baud, 57600u);
    EXPECT_EQ(plan.link.deviceId, 1);
    EXPECT_TRUE(plan.path.empty()) << "the text came from no file";
    ASSERT_EQ(plan.steps.size(), 3u);
    EXPECT_EQ(plan.steps[0].name, "serial-number");
    EXPECT_EQ(plan.steps[0].line, 2);
    EXPECT_FALSE(plan.steps[0].continueOnFail);
    EXPECT_EQ(plan.steps[0].serialNumber.counter, "line 4");
    EXPECT_EQ(plan.steps[0].serialNumber.first, 1);
    EXPECT_FALSE(plan.steps[1].image.meanGrey.low || plan.steps[1].image.meanGrey.high);
    EXPECT_EQ(plan.steps[1].image.fingerWaitMs, 10000u);
    EXPECT_EQ(plan.steps[2].restore.sha256, "") << "not pinned";
    EXPECT_FALSE(plan.steps[2].restore.clean);
}

// A valid plan with one line of a step replaced, or more.
const char kStepStart[] = "name = \"p\"\n[[step]]\n";  // the step's keys from line 3 on

const struct {
    const char* text;
    int line;
    const char* says;
} kBrokenPlans[] = {
    // The file as a whole.
    {"name = \"p\"\nname2 = \n[[step]]\nkind = \"standby\"\n", 2,
     "Error while parsing key-value pair: expected value"},
    {"name = \"p\"\n[[step]]\nkind = \"standby\"\n[[step]]\nkind = \"standby\"\nkind = \"smoke\"\n", 6,
     "cannot redefine existing string 'kind'"},
    {"name = \"p\"\nsteps = []\n[[step]]\nkind = \"standby\"\n", 2,
     "steps: unknown key (did you mean step?)"},
    {"[[step]]\nkind = \"standby\"\n", 0, "name is missing"},
    // Outside ASCII outside strings and comments; inside them it is taken.
    {"name = \"p\"\n[[step]]\n\xEF\xBB\xBEkind = \"standby\"\n", 3, "a character outside ASCII (byte 0xEF)"},
    {"name = \"p\" # \xC3\xA9\n[[step]]\nkind = \"standby\"\nname = '''\xC3\xA9\n'''\xC3\xA9\n", 5,
     "a character outside ASCII (byte 0xC3)"},
    // A third bracket once tripped an assertion of the TOML reader.
    {"name = \"p\"\n[[[step]]]\nkind = \"standby\"\n", 2, "expected bare key starting character"},
    {"name = \"\"\n[[step]]\nkind = \"standby\"\n", 1, "name: is empty"},
    {"name = 3\n[[step]]\nkind = \"standby\"\n", 1, "name: expected a string, found an integer"},
    {"name = \"p\"\n", 0, "the plan has no steps"},
    {"name = \"p\"\nstep = []\n", 0, "the plan has no steps"},
    {"name = \"p\"\nstep = 3\n", 2, "step: expected an array, found an integer"},
    {"name = \"p\"\nstep = [1]\n", 2, "step 1: expected a table"},
    // The link.
    {"name = \"p\"\n[link]\nbaud = 12345\n[[step]]\nkind = \"standby\"\n", 3,
     "link: baud: 12345 is not a rate the module takes: give 9600, 19200"},
    {"name = \"p\"\n[link]\ndevice_id = 256\n[[step]]\nkind = \"standby\"\n", 3,
     "link: device_id: Please input correct device id(0~255)"},
    {"name = \"p\"\n[link]\npassword = -1\n[[step]]\nkind = \"standby\"\n", 3,
     "password: -1 is outside 0 to"},
    {"name = \"p\"\n[link]\nusb = 1\n[[step]]\nkind = \"standby\"\n", 3, "usb: expected true or false"},
    {"name = \"p\"\n[capture]\nfolder = \"/dev/null\"\n[[step]]\nkind = \"standby\"\n", 3,
     "/dev/null is not a folder"},
    {"name = \"p\"\n[capture]\nfolder = \"/no/such/folder\"\n[[step]]\nkind = \"standby\"\n", 3,
     "/no/such/folder: No such file or directory"},
    {"name = \"p\"\n[capture]\nfolder = \"/tmp\"\nprivate = \"yes\"\n[[step]]\nkind = \"standby\"\n", 4,
     "private: expected true or false"},
    {"name = \"p\"\n[link]\nbuad = 9600\n[[step]]\nkind = \"standby\"\n", 3,
     "link: buad: unknown key (did you mean baud?)"},
    // Every step.
    {"name = \"p\"\n[[step]]\nname = \"x\"\n", 2, "step 1: kind is missing"},
    {"name = \"p\"\n[[step]]\nkind = \"imagee\"\n", 3,
     "step 1: kind: unknown kind 'imagee' (did you mean image?)"},
    {"name = \"p\"\n[[step]]\nkind = \"warp\"\n", 3, "give one of device-info, firmware, parameters"},
    {"name = \"p\"\n[[step]]\nkind = \"standby\"\non_fail = \"skip\"\n", 4,
     "step 1 (standby): on_fail: 'skip' is neither stop nor continue"},
    {"name = \"p\"\n[[step]]\nkind = \"standby\"\nid = 3\n", 4, "step 1 (standby): id: unknown key"},
    // Device information.
    {"name = \"p\"\n[[step]]\nkind = \"device-info\"\ninfo_pattern = '(['\n", 4,
     "info_pattern: '([' is not a valid regex"},
    {"name = \"p\"\n[[step]]\nkind = \"device-info\"\nversion_pattern = 'V[0-9]+'\n", 4, "captures no group"},
    {"name = \"p\"\n[[step]]\nkind = \"device-info\"\nversion = '2'\n", 4,
     "version: needs a version_pattern"},
    // Firmware.
    {"name = \"p\"\n[[step]]\nkind = \"firmware\"\nversion = \"2.90\"\nfile = \"fw-2.90.bin\"\n", 2,
     "step 1 (firmware): sha256 is missing"},
    {"name = \"p\"\n[[step]]\nkind = \"firmware\"\nversion = \"2.90\"\nfile = \"fw-2.90.bin\"\nsha256 = "
     "\"abc\"\n",
     6, "sha256: 'abc' is not 64 hex digits"},
    {"name = \"p\"\n[[step]]\nkind = \"firmware\"\nversion = \"2.90\"\nfile = \"gone.bin\"\nsha256 = "
     "\"0f01988788badc7d7f589756a666df41b7d777dd50c669417f38a354f0e8d0a0\"\n",
     5, "gone.bin: No such file"},
    // Parameters.
    {"name = \"p\"\n[[step]]\nkind = \"parameters\"\n", 2, "step 1 (parameters): set is missing"},
    {"name = \"p\"\n[[step]]\nkind = \"parameters\"\nset = { baud-rate = 6 }\n", 4,
     "set: baud-rate: not a parameter: give device-id, security-level"},
    {"name = \"p\"\n[[step]]\nkind = \"parameters\"\nset = { security-level = 9 }\n", 4,
     "set: security-level: Please input correct security level(1~5)"},
    {"name = \"p\"\n[[step]]\nkind = \"parameters\"\nset = { 1 = 3, security-level = 4 }\n", 4,
     "security-level is set twice"},
    {"name = \"p\"\n[[step]]\nkind = \"parameters\"\nset = {}\n", 4, "set: sets no parameter"},
    // Serial numbers.
    {"name = \"p\"\n[[step]]\nkind = \"serial-number\"\n", 2, "pattern is missing"},
    {"name = \"p\"\n[[step]]\nkind = \"serial-number\"\npattern = \"WX3-\"\n", 4,
     "pattern: 'WX3-' holds no {counter}"},
    {"name = \"p\"\n[[step]]\nkind = \"serial-number\"\npattern = \"{counter}-{counter}\"\n", 4,
     "more than one"},
    {"name = \"p\"\n[[step]]\nkind = \"serial-number\"\npattern = \"A{counter:019}\"\n", 4,
     "{counter:019} is neither {counter} nor {counter:0N} with N 1 to 18"},
    {"name = \"p\"\n[[step]]\nkind = \"serial-number\"\npattern = \"A{counter:6}\"\n", 4, "neither"},
    {"name = \"p\"\n[[step]]\nkind = \"serial-number\"\npattern = \"A{counter\"\n", 4, "is not closed"},
    {"name = \"p\"\n[[step]]\nkind = \"serial-number\"\npattern = \"{A}{counter}\"\n", 4, "a brace outside"},
    {"name = \"p\"\n[[step]]\nkind = \"serial-number\"\npattern = \"{counter}\"\nfirst = -1\n", 5,
     "first: -1 is outside 0 to"},
    // Serial numbers the counter would overflow: wider than the module keeps, or a first value wider than
    // the pattern's width.
    {"name = \"p\"\n[[step]]\nkind = \"serial-number\"\npattern = \"WX3-LINE7-{counter:08}\"\n", 4,
     "pattern: 'WX3-LINE7-{counter:08}': its serial numbers run to 18 bytes (\"WX3-LINE7-99999999\"), and "
     "the module keeps 16"},
    {"name = \"p\"\n[[step]]\nkind = \"serial-number\"\npattern = \"WX3-{counter:04}\"\nfirst = 10000\n", 4,
     "pattern: 'WX3-{counter:04}': the first value 10000 has more than the pattern's 4 digits"},
    {"name = \"p\"\n[[step]]\nkind = \"serial-number\"\npattern = \"SERIAL-{counter}\"\nfirst = 1000000000\n",
     4, "its serial numbers run to 17 bytes"},
    // Images.
    {"name = \"p\"\n[[step]]\nkind = \"image\"\nmean_grey = { min = 200, max = 100 }\n", 4,
     "step 1 (image): mean_grey: min 200 is above max 100"},
    {"name = \"p\"\n[[step]]\nkind = \"image\"\nmean_grey = { max = 256 }\n", 4,
     "mean_grey: max: 256 is outside 0 to 255"},
    {"name = \"p\"\n[[step]]\nkind = \"image\"\ncoverage = { min = 0.5, max = 1.5 }\n", 4,
     "coverage: max: 1.5 is outside 0 to 1"},
    {"name = \"p\"\n[[step]]\nkind = \"image\"\ncoverage = { min = -0.1 }\n", 4,
     "coverage: min: -0.1 is outside"},
    {"name = \"p\"\n[[step]]\nkind = \"image\"\ncoverage = { min = nan }\n", 4, "is not a finite number"},
    {"name = \"p\"\n[[step]]\nkind = \"image\"\ngrey_spread = { minimum = 3 }\n", 4,
     "grey_spread: minimum: unknown key"},
    {"name = \"p\"\n[[step]]\nkind = \"image\"\ngrey_spread = {}\n", 4, "grey_spread: give min, max or both"},
    {"name = \"p\"\n[[step]]\nkind = \"image\"\ngrey_spread = 3\n", 4, "grey_spread: expected a table"},
    {"name = \"p\"\n[[step]]\nkind = \"image\"\nmean_gray = { min = 3 }\n", 4,
     "step 1 (image): mean_gray: unknown key (did you mean mean_grey?)"},
    {"name = \"p\"\n[[step]]\nkind = \"image\"\nfinger_wait_ms = \"10\"\n", 4,
     "finger_wait_ms: expected an integer, found a string"},
    {"name = \"p\"\n[[step]]\nkind = \"image\"\nfinger_wait_ms = 0\n", 4,
     "finger_wait_ms: 0 is outside 1 to"},
    // Smoke.
    {"name = \"p\"\n[[step]]\nkind = \"smoke\"\n", 2, "step 1 (smoke): id is missing"},
    {"name = \"p\"\n[[step]]\nkind = \"smoke\"\nid = 0\n", 4, "id: Please input correct user id(1~3000)"},
    {"name = \"p\"\n[[step]]\nkind = \"smoke\"\nid = 3001\n", 4, "id: Please input correct user id(1~3000)"},
    // Restore.
    {"name = \"p\"\n[[step]]\nkind = \"restore\"\n", 2, "step 1 (restore): file is missing"},
    {"name = \"p\"\n[[step]]\nkind = \"restore\"\nfile = \"gone.fpdb\"\n", 4, "gone.fpdb: No such file"},
    {"name = \"p\"\n[[step]]\nkind = \"restore\"\nfile = \".\"\n", 4, "is not a regular file"},
    {"name = \"p\"\n[[step]]\nkind = \"restore\"\nfile = \"site.fpdb\"\nclean = \"yes\"\n", 5,
     "clean: expected true or false, found a string"},
};

TEST(PlanFile, RefusesEachMistakeWithItsLine) {
    PlanFolder folder;
    const std::string source = folder.Path("plan.toml");
    for (const auto& c : kBrokenPlans) {
        const PlanLoad load = ParsePlanText(c.text, source);
        EXPECT_FALSE(load.plan) << c.text;
        ASSERT_EQ(load.errors.size(), 1u) << c.text << AllTexts(load);
        const PlanError& error = load.errors[0];
        EXPECT_EQ(error.file, source);
        EXPECT_EQ(error.line, c.line) << c.text << error.message;
        EXPECT_NE(error.message.find(c.says), std::string::npos) << c.text << error.message;
    }
}

// Every mistake of a file is named, in the file's order, the step that comes later after the earlier one.
TEST(PlanFile, ReportsEveryMistakeInFileOrder) {
    PlanFolder folder;
    const std::string source = folder.Path("plan.toml");
    const PlanLoad load = ParsePlanText(R"(nmae = "typo"
[link]
device_id = 300
[[step]]
kind = "image"
mean_grey = { min = 300, max = 100 }
coverage = { max = 2 }
[[step]]
kind = "smoke"
[[step]]
kind = "bogus"
on_fail = "later"
[[step]]
kind = "parameters"
set = { colour = 1, auto-learn = 2 }
)",
                                        source);
    EXPECT_FALSE(load.plan);
    const char* expected[] = {
        ":1: nmae: unknown key (did you mean name?)",
        ":3: link: device_id: Please input correct device id(0~255)",
        ":6: step 1 (image): mean_grey: min: 300 is outside 0 to 255",
        ":7: step 1 (image): coverage: max: 2 is outside 0 to 1",
        ":8: step 2 (smoke): id is missing",
        ":11: step 3: kind: unknown kind 'bogus'; give one of device-info, firmware, parameters, "
        "serial-number, "
        "adjust-sensor, image, smoke, restore, empty-database, standby",
        ":12: step 3: on_fail: 'later' is neither stop nor continue",
        ":15: step 4 (parameters): set: colour: not a parameter: give device-id, security-level, "
        "duplication-check, baudrate, auto-learn",
        ":15: step 4 (parameters): set: auto-learn: Please input correct auto learn(0, 1)",
        ": name is missing",
    };
    std::string texts;
    for (const char* text : expected) {
        texts += source + text + "\n";
    }
    EXPECT_EQ(AllTexts(load), texts);
}

// The firmware a plan pins is hashed when the plan loads: another file is refused then, naming both digests.
TEST(PlanFile, FirmwareOfAnotherDigestIsRefusedAtLoad) {
    PlanFolder folder;
    std::ofstream(folder.Path("fw-2.90.bin"), std::ios::binary) << "WX firmware 2.91\n";
    const std::string plan =
        folder.Write("plan.toml", ContentOf(WHORLIX_SOURCE_DIR "/docs/station-plan.example.toml"));
    const PlanLoad load = LoadPlanFile(plan);
    EXPECT_FALSE(load.plan);
    ASSERT_EQ(load.errors.size(), 1u) << AllTexts(load);
    const std::string& message = load.errors[0].message;
    EXPECT_NE(message.find("step 2 (firmware): sha256: " + folder.Path("fw-2.90.bin")), std::string::npos)
        << message;
    EXPECT_NE(message.find(Sha256Of("WX firmware 2.91\n")), std::string::npos) << message;
    EXPECT_NE(message.find(kFirmwareSha), std::string::npos) << message;
}

// The plan's digest is that of the file's bytes, comments and line ends included.
TEST(PlanFile, PlanDigestIsThatOfTheFileBytes) {
    PlanFolder folder;
    const std::string plain = "name = \"p\"\n[[step]]\nkind = \"standby\"\n";
    for (const std::string& text : {plain, "# another plan\r\n" + plain, plain + "\n"}) {
        const PlanLoad load = LoadPlanFile(folder.Write("plan.toml", text));
        ASSERT_TRUE(load.plan) << AllTexts(load);
        EXPECT_EQ(load.plan->sha256, Sha256Of(text));
    }
}

// A plan is read from a regular file only, never waiting on a pipe, and a huge file is refused by its size.
TEST(PlanFile, LoadRefusesAnythingButAModestRegularFile) {
    PlanFolder folder;
    const std::string pipe = folder.Path("pipe.toml");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string huge = folder.Path("huge.toml");
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 32), 0);
    ::close(fd);
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {pipe, "not a regular file"},
        {folder.Path(), "not a regular file"},
        {folder.Path("missing.toml"), "No such file"},
        {huge, "longer than 1048576 bytes"},
        {std::string("/dev/zero"), "not a regular file"},
    };
    for (const auto& c : cases) {
        PlanLoad load;
        const uint64_t before = BytesReadByThisProcess();
        EXPECT_TRUE(ReturnsWithoutWaitingOn(pipe, [&] { load = LoadPlanFile(c.path); })) << c.path;
        EXPECT_LT(BytesReadByThisProcess() - before, 4096u) << c.path;
        EXPECT_FALSE(load.plan) << c.path;
        ASSERT_EQ(load.errors.size(), 1u) << c.path;
        EXPECT_EQ(load.errors[0].file, c.path);
        EXPECT_EQ(load.errors[0].line, 0);
        EXPECT_NE(load.errors[0].message.find(c.says), std::string::npos) << load.errors[0].message;
    }
}

}  // namespace
