#include "station/RecordStores.h"

#include "station/SqliteRecordStore.h"

namespace {

bool IsServerAddress(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

}  // namespace

std::unique_ptr<RecordStore> OpenRecordStore(const std::string& where,
                                             const char* (*environment)(const char*), std::string* error) {
    if (IsServerAddress(where)) {
        if (error != nullptr) {
            *error = "records on a PostgreSQL server are not supported by this build";
        }
        return nullptr;
    }
    return OpenSqliteRecordStore(where.empty() ? DefaultRecordsPath(environment) : where, error);
}
