#include "cli/CommandSupport.h"

#include <cerrno>
#include <clocale>
#include <cstring>

#include "cli/ExitCodes.h"
#include "cli/LinkSession.h"
#include "cli/NumberText.h"
#include "cli/Output.h"
#include "cli/Utf8.h"
#include "operations/Texts.h"
#include "platform/CodePage.h"
#include "platform/RegularFile.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

std::optional<int> UserIdOption(CliContext& context, CliReport& report, const CommandArgs& args,
                                const char* option) {
    // The parser took only an ID from 1 to the capacity.
    const std::optional<int64_t> id = args.Int(option);
    if (!id) {
        Refuse(context, report, CLI_EXIT_USAGE,
               std::string(option) + " N is required: " + UserIdRangeText(context.link.m_nFpCount));
        return std::nullopt;
    }
    return static_cast<int>(*id);
}

bool Connect(CliContext& context, CliReport& report) {
    std::string failure;
    const int status = context.session.Open(failure);
    if (status != CLI_EXIT_OK) {
        Refuse(context, report, status, failure);
        return false;
    }
    return true;
}

int Refuse(CliContext& context, CliReport& report, int nExitStatus, const std::string& why) {
    return context.output.Emit(SetError(report, nExitStatus, why));
}

bool RefuseUnwritable(CliContext& context, CliReport& report, const std::string& path,
                      const char* windowText) {
    errno = 0;
    if (CanWriteFile(path.c_str())) {
        return false;
    }
    const int error = errno != 0 ? errno : EIO;
    Refuse(context, report, CLI_EXIT_FILE, path + ": " + windowText + " (" + std::strerror(error) + ")");
    return true;
}

int Finish(CliContext& context, CliReport& report, int nResult, const std::string& successText) {
    return context.output.Emit(SetResult(report, nResult, successText));
}

void UseSystemCharacterSet() {
    [[maybe_unused]] static const char* const locale = std::setlocale(LC_CTYPE, "");
}

std::string NarrowToUtf8(const std::string& narrow) {
    UseSystemCharacterSet();
    return AnsiToUtf8(narrow);
}

bool RefuseTooLong(CliContext& context, CliReport& report, const std::optional<TextTooLong>& tooLong) {
    if (!tooLong) {
        return false;
    }
    Refuse(context, report, CLI_EXIT_USAGE,
           tooLong->bytes.empty() ? tooLong->text : tooLong->text + " " + tooLong->bytes);
    return true;
}
