// The earlier edition's note kept per enrolled ID.
#include <cstring>
#include <string>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/Output.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

namespace {

constexpr int NOTE_BUFFER_SIZE = ID_NOTE_SIZE + 1;

}  // namespace

int RunNoteGet(CliContext& context, const CommandArgs& args) {
    CliReport report("note get");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id || !Connect(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id);
    uint8_t note[NOTE_BUFFER_SIZE] = {};
    const int result = context.link.GetIdNote(*id, note);
    if (result != 0) {
        return Finish(context, report, result, "");
    }
    const std::string text = ModuleText(note, sizeof(note));
    SetResult(report, 0, "Result : Success\r\n");
    report.lines = {text};
    report.linesAreNotice = false;
    report.fields.AddString("note", text);
    return context.output.Emit(report);
}

int RunNoteSet(CliContext& context, const CommandArgs& args) {
    CliReport report("note set");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id) {
        return report.exitStatus;
    }
    // The text on the command line is in the system's character set already, as the module takes it.
    const std::string& note = args.Arguments()[0];
    if (CharacterCount(note) > ID_NOTE_SIZE || note.size() > ID_NOTE_SIZE) {
        std::string why = "Please input note less than " + std::to_string(ID_NOTE_SIZE) + " letters!";
        if (note.size() > CharacterCount(note)) {
            why += " (" + std::to_string(note.size()) + " bytes; at most 64)";
        }
        return Refuse(context, report, CLI_EXIT_USAGE, why);
    }
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    uint8_t bytes[NOTE_BUFFER_SIZE] = {};
    std::memcpy(bytes, note.data(), note.size());
    report.fields.AddInt("id", *id).AddString("note", NarrowToUtf8(note));
    return Finish(context, report, context.link.SetIdNote(*id, bytes), "Result : Success");
}
