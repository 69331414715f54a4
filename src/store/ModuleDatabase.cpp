/*
 * Moves templates between the module's database and the host one or two commands at a time, each
 * through RAM buffer 0. ReadEnrolledIds chooses by edition between one list command and a status
 * query per ID. ReadTemplate loads an ID into the buffer and uploads it. WriteTemplate downloads
 * into the buffer, optionally deletes the ID, then stores it. DuplicateCheckOff saves the
 * duplication-check parameter, clears it and writes the saved value back once, from Restore or
 * from its destructor.
 */
#include "store/ModuleDatabase.h"

#include "protocol/Communication.h"
#include "protocol/StopCleanup.h"

namespace {

int ListEnrolledIds(CCommunication& link, int capacity, std::vector<int>& ids) {
    // One slot more than the capacity, and a single slot for a zero or negative capacity; the
    // vector's size is handed to the link as the buffer length.
    std::vector<int> list(static_cast<size_t>(capacity > 0 ? capacity : 0) + 1);
    int count = 0;
    const int result = link.GetEnrolledIdList(&count, list.data(), static_cast<int>(list.size()));
    if (result != 0) {
        return result;
    }
    ids.clear();
    // The module's count is bounded by the buffer, and IDs outside 1 to capacity are dropped:
    // capacity 500 and a list {3, 0, 700} give {3}. The module's order is kept, and the restore's
    // Clashes binary-searches this list.
    for (int i = 0; i < count && i < static_cast<int>(list.size()); ++i) {
        if (list[static_cast<size_t>(i)] >= 1 && list[static_cast<size_t>(i)] <= capacity) {
            ids.push_back(list[static_cast<size_t>(i)]);
        }
    }
    return 0;
}

int ScanEnrolledIds(CCommunication& link, int capacity, const BackupProgress& progress,
                    std::vector<int>& ids) {
    // Stop is checked before each GetStatus, and ids is replaced only after the whole range was
    // asked, so a stop or a failed exchange leaves the caller's vector as it was.
    std::vector<int> found;
    for (int id = 1; id <= capacity; ++id) {
        if (progress.StopRequested()) {
            return DATABASE_STOPPED;
        }
        int status = 0;
        const int result = link.GetStatus(id, &status);
        if (result != 0) {
            return result;
        }
        if (status != 0) {
            found.push_back(id);
        }
        progress.Report(BackupProgress::Listing, id, capacity);
    }
    ids = std::move(found);
    return 0;
}

}  // namespace

int ReadEnrolledIds(CCommunication& link, int capacity, BackupEdition edition, const BackupProgress& progress,
                    std::vector<int>& ids) {
    // Checked here as well, because the list command itself never looks at a stop.
    if (progress.StopRequested()) {
        return DATABASE_STOPPED;
    }
    return edition == BackupEdition::Earlier ? ScanEnrolledIds(link, capacity, progress, ids)
                                             : ListEnrolledIds(link, capacity, ids);
}

int ReadTemplate(CCommunication& link, int id, std::array<uint8_t, TEMPLATE_SIZE>& bytes) {
    const int result = link.LoadTemplate(id, DATABASE_RAM_BUFFER);
    return result != 0 ? result : link.UpTemplate(DATABASE_RAM_BUFFER, bytes.data());
}

int WriteTemplate(CCommunication& link, int id, const std::array<uint8_t, TEMPLATE_SIZE>& bytes,
                  bool replace) {
    int result = link.DownTemplate(DATABASE_RAM_BUFFER, bytes.data());
    // The old template is deleted only after the new one reached the buffer, so a failed download
    // leaves the ID as it was.
    if (result == 0 && replace) {
        result = link.DeleteId(id, id);
        // Emptied in the meantime: there is nothing to replace.
        result = result == ERR_TMPL_EMPTY ? 0 : result;
    }
    if (result == 0) {
        int duplicateId = 0;
        result = link.StoreTemplate(id, DATABASE_RAM_BUFFER, &duplicateId);
    }
    return result;
}

int DuplicateCheckOff::Begin() {
    int result = m_link.GetParam(PARAM_DUPLICATION_CHECK, &m_saved);
    if (result != 0) {
        return result;
    }
    // Both flags are set before the switch is sent, so Restore writes the saved value back even
    // when SetParam fails.
    m_read = true;
    m_changed = true;
    result = m_link.SetParam(PARAM_DUPLICATION_CHECK, 0);
    if (result != 0) {
        Restore();
    }
    return result;
}

int StoppedOr(const CCommunication& link, int result) {
    // Only a failed exchange whose failure kind is Stopped becomes DATABASE_STOPPED; module codes
    // pass unchanged.
    return result == COMM_FAILED && link.LastFailure().kind == LinkFailureKind::Stopped ? DATABASE_STOPPED
                                                                                        : result;
}

int DuplicateCheckOff::Restore() {
    if (!m_changed) {
        return 0;
    }
    // One attempt: a module that cannot be reached is not waited for twice.
    m_changed = false;
    const StopCleanup afterStop(m_link);
    const int result = m_link.SetParam(PARAM_DUPLICATION_CHECK, m_saved);
    m_restored = result == 0;
    return result;
}
