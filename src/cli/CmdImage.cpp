// Finger images: capture and save one, enroll from image files, identify the finger of an image file.
#include <string>
#include <vector>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/OperationReport.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "imaging/GrayBmp.h"
#include "operations/Enroll.h"
#include "operations/ImageCapture.h"
#include "operations/Match.h"
#include "operations/Texts.h"
#include "platform/Edition.h"

namespace {

// Loads the image files; CLI_EXIT_OK or CLI_EXIT_FILE after the refusal was reported.
int LoadImages(CliContext& context, CliReport& report, const std::vector<std::string>& paths,
               std::vector<FingerImage>& images) {
    // Files are read in the order given, and the first failure returns at once. Later files are
    // never read, and images keeps only the ones before it.
    for (const std::string& path : paths) {
        FingerImage image;
        // The reader is told whether this is the legacy edition.
        switch (ReadFingerImageFile(path, IsLegacyEdition(), image)) {
            case ImageFileRead::Read:
                images.push_back(std::move(image));
                continue;
            case ImageFileRead::Unreadable:
                return Refuse(context, report, CLI_EXIT_FILE,
                              path + ": " + texts::LOAD_FAIL +
                                  " (not a BMP file the tool reads, or larger than " +
                                  std::to_string(IMAGE_BUFFER_SIZE) + " pixels)");
            // The size in the message is read from image as ReadFingerImageFile left it.
            case ImageFileRead::WrongSize:
                return Refuse(context, report, CLI_EXIT_FILE,
                              path + ": " + texts::IMAGE_SIZE_WRONG + " (" + std::to_string(image.width) +
                                  " x " + std::to_string(image.height) + ")");
        }
    }
    // An empty path list also reaches here and returns CLI_EXIT_OK with no images.
    return CLI_EXIT_OK;
}

}  // namespace

int RunImageGet(CliContext& context, const CommandArgs& args) {
    CliReport report("image get");
    const std::string* path = args.Value("--output");
    if (path == nullptr || path->empty()) {
        return Refuse(context, report, CLI_EXIT_USAGE, "-o FILE.bmp is required: the image file to write");
    }
    // The output path is tested before connecting, so an unwritable file costs no capture.
    if (RefuseUnwritable(context, report, *path, texts::SAVE_FAIL) || !Connect(context, report)) {
        return report.exitStatus;
    }
    CliSink sink(context);
    // --quarter asks for IMAGE_TYPE_QUARTER; otherwise the full image is captured.
    const ImageOutcome outcome = CaptureFingerImage(
        context.link, args.Has("--quarter") ? IMAGE_TYPE_QUARTER : IMAGE_TYPE_FULL, sink, CliCancel());
    // The progress display is finished before any report, whether the capture succeeded or failed.
    context.progress.Finish();
    if (!outcome.Ok()) {
        return context.output.Emit(SetOutcome(report, outcome));
    }
    const FingerImage& image = outcome.image;
    // The fields are set before saving, so a failed save still reports the file and the size.
    report.fields.AddString("file", *path).AddInt("width", image.width).AddInt("height", image.height);
    // Only a return of 1 counts as saved; any other value refuses with CLI_EXIT_FILE.
    if (SaveGrayBmp(path->c_str(), image.width, image.height, image.pixels.get()) != 1) {
        return Refuse(context, report, CLI_EXIT_FILE, *path + ": " + texts::SAVE_FAIL);
    }
    return context.output.Emit(SetOutcome(report, outcome));
}

int RunEnrollImages(CliContext& context, const CommandArgs& args) {
    CliReport report("enroll-images");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id) {
        return report.exitStatus;
    }
    std::vector<FingerImage> images;
    // Every image file is loaded and checked before connecting, so one bad file refuses the
    // command without touching the module.
    if (LoadImages(context, report, args.Arguments(), images) != CLI_EXIT_OK ||
        !ConnectForId(context, report, "--id " + std::to_string(*id), *id)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id);
    // When IdRefusesNewTemplate gives an outcome, that outcome is reported and no image is sent.
    if (const std::optional<Outcome> refusal = IdRefusesNewTemplate(context.link, *id)) {
        return context.output.Emit(SetOutcome(report, *refusal));
    }
    // All loaded images go in one call, with their count taken from the vector.
    const EnrollOutcome outcome =
        EnrollFromImages(context.link, *id, images.data(), static_cast<int>(images.size()), CliCancel());
    context.progress.Finish();
    SetOutcome(report, outcome);
    if (outcome.duplicateId != 0) {
        report.fields.AddInt("duplicate_id", outcome.duplicateId);
    }
    return context.output.Emit(report);
}

int RunIdentifyImage(CliContext& context, const CommandArgs& args) {
    CliReport report("identify-image");
    std::vector<FingerImage> images;
    if (LoadImages(context, report, args.Arguments(), images) != CLI_EXIT_OK ||
        !ConnectWithCapacity(context, report)) {
        return report.exitStatus;
    }
    // Only the first image is identified; any other files given were loaded and checked, but are
    // not used.
    const FingerImage& image = images.front();
    CliSink sink(context);
    const MatchOutcome outcome =
        IdentifyImage(context.link, image.pixels.get(), image.width, image.height, sink, CliCancel());
    context.progress.Finish();
    return context.output.Emit(SetMatchOutcome(report, outcome, true));
}
