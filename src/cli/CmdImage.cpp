// Finger images: capture and save one, enroll from image files, identify the finger of an image file.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/FingerImage.h"
#include "cli/Interrupt.h"
#include "cli/MatchOutcome.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "imaging/GrayBmp.h"
#include "operations/FingerWait.h"
#include "platform/Edition.h"
#include "platform/Ticks.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

namespace {

constexpr uint8_t IMAGE_TYPE_FULL = 0;
constexpr uint8_t IMAGE_TYPE_QUARTER = 1;

// Loads the image files; CLI_EXIT_OK or CLI_EXIT_FILE after the refusal was reported.
int LoadImages(CliContext& context, CliReport& report, const std::vector<std::string>& paths,
               std::vector<FingerImage>& images) {
    for (const std::string& path : paths) {
        FingerImage image;
        const std::string why = LoadFingerImage(path, image);
        if (!why.empty()) {
            return Refuse(context, report, CLI_EXIT_FILE, path + ": " + why);
        }
        images.push_back(std::move(image));
    }
    return CLI_EXIT_OK;
}

// Captures and uploads an image; 0, or the failure with the outcome set. The pixels are whole on 0.
int CaptureAndUpload(CliContext& context, CliReport& report, uint8_t type, FingerImage& image) {
    context.link.SwitchSensor(1);
    context.output.Prompt("Input your finger.");
    Sleep(SENSOR_SETTLE_MS);
    switch (WaitForFinger(context.link, [] { return StopRequested(); })) {
        case FingerWait::Captured:
            break;
        case FingerWait::Stopped:
            SetStopped(report).text = "Operation Canceled";
            return -1;
        case FingerWait::LinkFailed:
            SetResult(report, COMM_FAILED, "");
            return COMM_FAILED;
    }
    context.output.Prompt("Uploading finger image...");
    const int capacity = type == IMAGE_TYPE_QUARTER ? IMAGE_BUFFER_SIZE / 4 : IMAGE_BUFFER_SIZE;
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[IMAGE_BUFFER_SIZE]);
    if (!work) {
        SetResult(report, ERR_MEMORY, "");
        return ERR_MEMORY;
    }
    int width = 0;
    int height = 0;
    const int result = context.link.UpImage(type, work.get(), capacity, &width, &height);
    context.progress.Finish();
    if (result != 0) {
        SetResult(report, result, "");
        return result;
    }
    if (type == IMAGE_TYPE_QUARTER) {
        image = DoubledImage(work.get(), width, height);
        if (!image.pixels) {
            SetResult(report, ERR_MEMORY, "");
            return ERR_MEMORY;
        }
    } else {
        image.pixels = std::move(work);
        image.width = width;
        image.height = height;
    }
    return 0;
}

// Sends the images, makes a template of each in its RAM buffer and merges them when there is more than
// one; 0 or the first failure. A stop is looked at between the steps.
int TemplateFromImages(CliContext& context, const std::vector<FingerImage>& images) {
    const int count = static_cast<int>(images.size());
    for (int i = 0; i < count; ++i) {
        if (StopRequested()) {
            return COMM_FAILED;
        }
        int result = context.link.DownImage(images[i].pixels.get(), images[i].width, images[i].height);
        context.progress.Finish();
        if (result == 0 && !StopRequested()) {
            result = context.link.Generate(i);
        }
        if (result != 0) {
            return result;
        }
    }
    if (StopRequested()) {
        return COMM_FAILED;
    }
    return count > 1 ? context.link.Merge(0, count) : 0;
}

}  // namespace

int RunImageGet(CliContext& context, const CommandArgs& args) {
    CliReport report("image get");
    const std::string* path = args.Value("--output");
    if (path == nullptr || path->empty()) {
        return Refuse(context, report, CLI_EXIT_USAGE, "-o FILE.bmp is required: the image file to write");
    }
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    // Over USB the earlier edition always asks for a Full image.
    const bool quarter = args.Has("--quarter") && !(IsLegacyEdition() && context.link.IsUsb());
    FingerImage image;
    const int result =
        CaptureAndUpload(context, report, quarter ? IMAGE_TYPE_QUARTER : IMAGE_TYPE_FULL, image);
    context.link.SwitchSensor(0);
    if (result != 0) {
        return context.output.Emit(report);
    }
    report.fields.AddString("file", *path).AddInt("width", image.width).AddInt("height", image.height);
    if (SaveGrayBmp(path->c_str(), image.width, image.height, image.pixels.get()) != 1) {
        return Refuse(context, report, CLI_EXIT_FILE, *path + ": Save Fail!!!");
    }
    return Finish(context, report, 0, "Uploading finger image is sucess.");
}

int RunEnrollImages(CliContext& context, const CommandArgs& args) {
    CliReport report("enroll-images");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id) {
        return report.exitStatus;
    }
    std::vector<FingerImage> images;
    if (LoadImages(context, report, args.Arguments(), images) != CLI_EXIT_OK || !Connect(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id);
    int status = 0;
    int result = context.link.GetStatus(*id, &status);
    if (result != 0) {
        return Finish(context, report, result, "");
    }
    if (status == 1) {
        return context.output.Emit(SetFailure(report, CLI_EXIT_MODULE, "Template is already exist"));
    }
    result = TemplateFromImages(context, images);
    if (StopRequested()) {
        return context.output.Emit(SetStopped(report));
    }
    if (result != 0) {
        return Finish(context, report, result, "");
    }
    StoreRamBuffer(context, report, *id, "Result : Success\r\nTemplate No : " + std::to_string(*id));
    return context.output.Emit(report);
}

int RunIdentifyImage(CliContext& context, const CommandArgs& args) {
    CliReport report("identify-image");
    std::vector<FingerImage> images;
    if (LoadImages(context, report, args.Arguments(), images) != CLI_EXIT_OK || !Connect(context, report)) {
        return report.exitStatus;
    }
    context.output.Prompt("Downloading image...");
    const FingerImage& image = images.front();
    int result = context.link.DownImage(image.pixels.get(), image.width, image.height);
    context.progress.Finish();
    if (StopRequested()) {
        return context.output.Emit(SetStopped(report));
    }
    if (result != 0) {
        return Finish(context, report, result, "");
    }
    const uint32_t t0 = GetTickCount();
    result = context.link.Generate(0);
    if (result != 0) {
        return Finish(context, report, result, "");
    }
    int id = 0;
    int learn = 0;
    result = context.link.Identify(0, 1, context.link.m_nFpCount, &id, &learn);
    const int matchMs = ElapsedMs(t0, GetTickCount());
    SetIdentifyOutcome(report, result, id, learn, matchMs);
    return context.output.Emit(report);
}
