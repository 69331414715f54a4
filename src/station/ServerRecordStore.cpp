/*
 * Opens the PostgreSQL primary and the SQLite spool and joins them in a SpoolingRecordStore; error
 * says why the server is out of reach even when a store comes back.
 */
#include "station/ServerRecordStore.h"

#include "station/PgRecordStore.h"

std::unique_ptr<SpoolingRecordStore> OpenServerRecordStore(const std::string& url,
                                                           const std::string& spoolPath, std::string* error) {
    std::string reach;
    std::string failure;
    std::unique_ptr<RecordStore> primary = OpenPgRecordStore(url, &reach, PgOpen::RetryLater);
    std::unique_ptr<SqliteRecordFile> spool;
    std::unique_ptr<SpoolingRecordStore> store;
    if (primary == nullptr) {
        failure = reach;
    } else if ((spool = OpenSqliteRecordFile(spoolPath, &failure)) != nullptr) {
        store = std::make_unique<SpoolingRecordStore>(std::move(primary), std::move(spool));
        // What an earlier session left waiting goes now; without the server, the first save tries again.
        if (reach.empty()) {
            store->Flush();
        }
        // The spool's error is empty in this branch. When the spool failed, this branch is skipped
        // and the spool's error stays.
        failure = reach;
    }
    if (error != nullptr) {
        *error = failure;
    }
    return store;
}
