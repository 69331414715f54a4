// SPDX-License-Identifier: Apache-2.0
// The module's template database: what it holds, templates in and out, deleting.
#include "lib/Operate.h"
#include "operations/Database.h"
#include "operations/Templates.h"

namespace whorlix {

using namespace libwhorlix;

Result<int> Module::CountTemplates() {
    return Operate<int>(m_state.get(), [](State& s) -> Result<int> {
        const CountOutcome count = CountUsers(s.link);
        if (!count.Ok()) {
            return ErrorOf(s, count);
        }
        return count.count;
    });
}

Result<std::vector<int>> Module::ListTemplates() {
    return Operate<std::vector<int>>(m_state.get(), [](State& s) -> Result<std::vector<int>> {
        IdListOutcome list = ListEnrolledIds(s.link);
        if (!list.Ok()) {
            return ErrorOf(s, list);
        }
        return std::move(list.ids);
    });
}

Result<bool> Module::IsEnrolled(int id) {
    // The ID is checked against the count before the module is asked, so an out-of-range ID gives
    // an Argument error without using the link.
    return Operate<bool>(m_state.get(), [id](State& s) -> Result<bool> {
        Error refusal;
        if (IdRefusal(s, id, refusal) != nullptr) {
            return refusal;
        }
        const StatusOutcome status = IdStatus(s.link, id);
        if (!status.Ok()) {
            return ErrorOf(s, status);
        }
        return status.Enrolled();
    });
}

Result<int> Module::FindEmptyId() {
    return Operate<int>(m_state.get(), [](State& s) -> Result<int> {
        const IdOutcome empty = ::FindEmptyId(s.link);
        if (!empty.Ok()) {
            return ErrorOf(s, empty);
        }
        return empty.id;
    });
}

Result<Template> Module::ReadTemplate(int id) {
    return Operate<Template>(m_state.get(), [id](State& s) -> Result<Template> {
        Error refusal;
        if (IdRefusal(s, id, refusal) != nullptr) {
            return refusal;
        }
        const TemplateUpOutcome up = UpTemplate(s.link, id);
        if (!up.Ok()) {
            return ErrorOf(s, up);
        }
        return Template(up.bytes.begin(), up.bytes.end());
    });
}

Status Module::WriteTemplate(int id, const Template& bytes) {
    // The ID is checked before the size, so a bad ID with a wrong-size template reports the ID.
    return Operate<void>(m_state.get(), [id, &bytes](State& s) -> Status {
        Error refusal;
        if (IdRefusal(s, id, refusal) != nullptr) {
            return refusal;
        }
        if (bytes.size() != TEMPLATE_SIZE) {
            return TemplateSizeError(bytes.size());
        }
        return StatusOf(s, DownTemplate(s.link, bytes.data(), id));
    });
}

Status Module::Delete(int id) {
    // A single delete is the range from id to id.
    return DeleteRange(id, id);
}

Status Module::DeleteRange(int first, int last) {
    // Both ends are range-checked before their order is checked. With a count of 100, 5 to 3 gives
    // the empty-range error, while 0 to 3 gives the ID error for 0.
    return Operate<void>(m_state.get(), [first, last](State& s) -> Status {
        Error refusal;
        if (IdRefusal(s, first, refusal) != nullptr || IdRefusal(s, last, refusal) != nullptr) {
            return refusal;
        }
        if (first > last) {
            return MakeError(
                ErrorKind::Argument, 0,
                "the range " + std::to_string(first) + " to " + std::to_string(last) + " is empty");
        }
        return StatusOf(s, DeleteIds(s.link, first, last));
    });
}

Status Module::DeleteAll() {
    // No ID check is made; the whole database goes in one call.
    return Operate<void>(m_state.get(), [](State& s) { return StatusOf(s, ::DeleteAll(s.link)); });
}

}  // namespace whorlix
