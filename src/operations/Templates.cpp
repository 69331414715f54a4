/*
 * Moves templates between the module and the PC, always through RAM buffer 0. UpTemplate loads the
 * ID and then uploads it; DownTemplate downloads and then stores. StoreTemplateFiles wraps
 * StoreFiles in a DuplicateCheckOff, so the check is restored on every way out, including after a
 * failed Begin. Template files must hold exactly TEMPLATE_SIZE bytes, and reading one byte more
 * tells a longer file apart.
 */
#include "operations/Templates.h"

#include <cerrno>
#include <cstring>

#include "operations/Conclude.h"
#include "operations/TemplateStore.h"
#include "operations/Texts.h"
#include "protocol/Communication.h"
#include "protocol/StopCleanup.h"
#include "store/ModuleDatabase.h"
#include "store/TemplateFile.h"

namespace {

std::string CountText(int stored) {
    return std::string(texts::DOWNLOADED_TEMPLATE_COUNT) + std::to_string(stored);
}

// Whether the ID holds a template: a store whose answer a stop cut short may have been done.
bool HoldsTemplate(CCommunication& link, int id) {
    const StopCleanup afterStop(link);
    int status = 0;
    // Only a successful query with status 1 counts. A failed query reads as not held.
    return link.GetStatus(id, &status) == 0 && status == 1;
}

// Stores the files one after the other; 0 or the failure's result.
int StoreFiles(CCommunication& link, const std::vector<std::string>& files, int firstId,
               TemplateBatchOutcome& batch, OperationSink& sink, const CancelToken& cancel) {
    int nextId = firstId;
    for (size_t i = 0; i < files.size(); ++i) {
        // Returns 0 so that StoreTemplateFiles, seeing the cancel request, concludes the batch as
        // Stopped.
        if (cancel.Requested()) {
            return 0;
        }
        uint8_t bytes[TEMPLATE_SIZE];
        // A file of the wrong size is recorded and skipped without using up an ID, so the next
        // file gets the same nextId.
        if (ReadFileHead(files[i], bytes, TEMPLATE_SIZE) != TEMPLATE_SIZE) {
            batch.skipped.push_back(files[i]);
            continue;
        }
        const int result = DownTemplate(link, bytes, nextId).result;
        if (result != 0) {
            // A store whose answer a stop cut short may have been done: the module is asked.
            if (link.LastFailure().kind != LinkFailureKind::Stopped) {
                return result;
            }
            // The store did not happen, so nothing is counted for this file and the run ends with
            // 0.
            if (!HoldsTemplate(link, nextId)) {
                return 0;
            }
        }
        // Only the first store sets firstId. From firstId 10 with the first file skipped and two
        // stored, the batch ends with firstId 10, lastId 11 and stored 2.
        batch.firstId = batch.stored++ == 0 ? nextId : batch.firstId;
        batch.lastId = nextId++;
        sink.Progress(static_cast<int64_t>(i + 1), static_cast<int64_t>(files.size()),
                      CountText(batch.stored));
        // The capacity may have been lowered during the run: never go past it.
        if (cancel.Requested() || batch.lastId >= link.m_nFpCount) {
            return 0;
        }
    }
    return 0;
}

}  // namespace

TemplateUpOutcome UpTemplate(CCommunication& link, int id) {
    TemplateUpOutcome outcome;
    int result = link.LoadTemplate(id, 0);
    if (result == 0) {
        // The upload runs only when the load succeeded. Otherwise the load's result is concluded.
        result = link.UpTemplate(0, outcome.bytes.data());
    }
    Conclude(outcome, ResultOutcome(result, texts::SUCCESS));
    return outcome;
}

TemplateDownOutcome DownTemplate(CCommunication& link, const uint8_t* bytes, int id) {
    TemplateDownOutcome outcome;
    const int result = link.DownTemplate(0, bytes);
    if (result != 0) {
        // The result is nonzero here, so the empty success text is never used.
        Conclude(outcome, ResultOutcome(result, ""));
        return outcome;
    }
    const StoreOutcome stored = StoreRamBuffer(link, id);
    Conclude(outcome, ResultOutcome(stored.result, texts::SUCCESS));
    // A duplicate refusal keeps the kind ResultOutcome gave it but replaces the text with the ID
    // that holds the finger.
    if (stored.result == ERR_DUPLICATION_ID) {
        outcome.duplicateId = stored.duplicateId;
        outcome.text = DuplicationIdText(stored.duplicateId);
    }
    return outcome;
}

TemplateBatchOutcome StoreTemplateFiles(CCommunication& link, const std::vector<std::string>& files,
                                        int firstId, OperationSink& sink, const CancelToken& cancel) {
    TemplateBatchOutcome batch;
    // The module must not refuse the templates as duplicates of each other.
    DuplicateCheckOff duplicateCheck(link);
    int result = duplicateCheck.Begin();
    batch.started = duplicateCheck.WasRead();
    if (result == 0) {
        result = StoreFiles(link, files, firstId, batch, sink, cancel);
    }
    // Restore runs even when Begin failed or storing stopped early, and its result is kept apart
    // from the batch's.
    batch.restoreResult = duplicateCheck.Restore();
    batch.checkRestored = duplicateCheck.IsRestored();
    batch.savedCheck = duplicateCheck.SavedSetting();
    // A failing command wins over a stop, and a stop wins over the count of a run that went
    // through.
    if (result != 0) {
        Conclude(batch, ResultOutcome(result, ""));
    } else if (cancel.Requested()) {
        Conclude(batch, StoppedOutcome(""));
    } else {
        Conclude(batch, ResultOutcome(0, CountText(batch.stored)));
    }
    return batch;
}

TemplateFile ReadTemplateFile(const std::string& path) {
    TemplateFile file;
    // One byte more than a template tells a longer file from a template file.
    uint8_t head[TEMPLATE_SIZE + 1];
    // errno is cleared so that systemError reflects this read only.
    errno = 0;
    const int count = ReadFileHead(path, head, sizeof(head));
    // A failed read leaves read as Unopenable, its default.
    if (count < 0) {
        file.systemError = errno;
        return file;
    }
    // The buffer caps size at TEMPLATE_SIZE + 1, which stands for any longer file.
    file.size = count;
    if (count != TEMPLATE_SIZE) {
        file.read = TemplateFileRead::WrongSize;
        return file;
    }
    std::memcpy(file.bytes.data(), head, TEMPLATE_SIZE);
    file.read = TemplateFileRead::Read;
    return file;
}

std::string TemplateFileReason(const TemplateFile& file) {
    switch (file.read) {
        case TemplateFileRead::Read:
            return {};
        case TemplateFileRead::Unopenable:
            // The system's text for the saved errno, or empty when none was recorded.
            return file.systemError != 0 ? std::strerror(file.systemError) : std::string();
        case TemplateFileRead::WrongSize:
            break;
    }
    // A 100-byte file reads "it holds 100 bytes". A capped size reads "more than" followed by
    // TEMPLATE_SIZE.
    const bool more = file.size > TEMPLATE_SIZE;
    return "not a template file: it holds " + std::string(more ? "more than " : "") +
           std::to_string(more ? TEMPLATE_SIZE : file.size) + " bytes, a template " +
           std::to_string(TEMPLATE_SIZE);
}
