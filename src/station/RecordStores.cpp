#include "station/RecordStores.h"

#include "station/ServerRecordStore.h"
#include "station/SqliteRecordStore.h"

namespace {

bool IsServerAddress(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

}  // namespace

std::unique_ptr<RecordStore> OpenRecordStore(const std::string& where,
                                             const char* (*environment)(const char*), std::string* error) {
    if (IsServerAddress(where)) {
        // Opens without the server too: the records then wait in the spool, and *error says why.
        return OpenServerRecordStore(where, DefaultSpoolPath(environment), error);
    }
    return OpenSqliteRecordStore(where.empty() ? DefaultRecordsPath(environment) : where, error);
}
