// The earlier edition's note kept per enrolled ID.
#include <string>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/OperationReport.h"
#include "cli/Output.h"
#include "operations/Note.h"

int RunNoteGet(CliContext& context, const CommandArgs& args) {
    CliReport report("note get");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    // The short-circuit keeps *id from being read when UserIdOption gave nothing; either refusal
    // returns the exit status already held in the report.
    if (!id || !ConnectForId(context, report, "--id " + std::to_string(*id), *id)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id);
    UseSystemCharacterSet();
    const NoteOutcome outcome = ReadIdNote(context.link, *id);
    SetOutcome(report, outcome);
    if (outcome.Ok()) {
        // On success the note is the command's result, a single line shown as output rather than
        // as a notice.
        report.lines = {outcome.note};
        report.linesAreNotice = false;
        report.fields.AddString("note", outcome.note);
    }
    return context.output.Emit(report);
}

// The length check runs before connecting, so an overlong note is refused without opening the
// link.
int RunNoteSet(CliContext& context, const CommandArgs& args) {
    CliReport report("note set");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id) {
        return report.exitStatus;
    }
    // The text on the command line is in the system's character set already, as the module takes it.
    UseSystemCharacterSet();
    // Indexed without a size check, so this relies on at least one plain argument being present.
    const std::string& note = args.Arguments()[0];
    if (RefuseTooLong(context, report, NoteTooLong(note)) ||
        !ConnectForId(context, report, "--id " + std::to_string(*id), *id)) {
        return report.exitStatus;
    }
    // Only the reported field is converted with NarrowToUtf8; the module is sent the note as
    // given.
    report.fields.AddInt("id", *id).AddString("note", NarrowToUtf8(note));
    // SetOutcome hands back the report, so the write's result is recorded and emitted in one
    // expression.
    return context.output.Emit(SetOutcome(report, WriteIdNote(context.link, *id, note)));
}
