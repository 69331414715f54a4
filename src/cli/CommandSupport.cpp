#include "cli/CommandSupport.h"

#include <clocale>

#include "cli/ExitCodes.h"
#include "cli/LinkSession.h"
#include "cli/NumberText.h"
#include "cli/Output.h"
#include "cli/Utf8.h"
#include "platform/CodePage.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

std::string UserIdMessage(int capacity) {
    return "Please input correct user id(1~" + std::to_string(capacity) + ")";
}

std::optional<int> UserIdOption(CliContext& context, CliReport& report, const CommandArgs& args,
                                const char* option) {
    // The parser took only an ID from 1 to the capacity.
    const std::optional<int64_t> id = args.Int(option);
    if (!id) {
        Refuse(context, report, CLI_EXIT_USAGE,
               std::string(option) + " N is required: " + UserIdMessage(context.link.m_nFpCount));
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

int Finish(CliContext& context, CliReport& report, int nResult, const std::string& successText) {
    return context.output.Emit(SetResult(report, nResult, successText));
}

std::string NarrowToUtf8(const std::string& narrow) {
    [[maybe_unused]] static const char* const locale = std::setlocale(LC_CTYPE, "");
    return AnsiToUtf8(narrow);
}

std::string ModuleText(const void* pBuffer, size_t nCapacity) {
    const auto* bytes = static_cast<const char*>(pBuffer);
    size_t length = 0;
    while (length < nCapacity && bytes[length] != '\0') {
        ++length;
    }
    return NarrowToUtf8(std::string(bytes, length));
}

size_t CharacterCount(const std::string& narrow) {
    const std::string utf8 = NarrowToUtf8(narrow);
    size_t count = 0;
    for (size_t i = 0; i < utf8.size(); ++count) {
        const size_t length = Utf8SequenceLength(utf8, i);
        i += length == 0 ? 1 : length;
    }
    return count;
}
