#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "station/RecordStore.h"

// The records in a SQLite file of the station's own, which several stations (threads or processes) may
// share: the file is in WAL mode, a writer waits for another as long as a busy timeout allows, and every
// change is one transaction. The schema's version is the file's user_version.

// The records file at the path, created (with its folder) when missing. Null, with what went wrong in
// `error`, when the path names something other than a regular file, the file is not a records file of a
// version this program knows, or it cannot be opened.
std::unique_ptr<RecordStore> OpenSqliteRecordStore(const std::string& path, std::string* error);

// The records file with what a spool needs besides: how many runs it holds, and a run let go.
class SqliteRecordFile : public RecordStore {
public:
    // How many runs the file holds; nothing, with `error` set, when it cannot be read.
    virtual std::optional<size_t> RunCount(std::string* error = nullptr) = 0;
    // Takes the run of the id out of the file with its steps and measurements; a run that is not there is
    // no failure.
    virtual StoreResult Remove(const std::string& id) = 0;
};

// The same file as OpenSqliteRecordStore opens, as a SqliteRecordFile.
std::unique_ptr<SqliteRecordFile> OpenSqliteRecordFile(const std::string& path, std::string* error);

// The records file a station uses unless told otherwise: $XDG_DATA_HOME/whorlix/station-records.sqlite,
// else $HOME/.local/share/whorlix/station-records.sqlite (relative values ignored, as XDG asks). Empty when
// neither variable gives a folder. `environment` reads a variable, null when it is not set (getenv).
std::string DefaultRecordsPath(const char* (*environment)(const char* name));
// The spool of a station whose records go to a server, beside the default records file:
// station-spool.sqlite in the same folder. Empty when neither variable gives a folder.
std::string DefaultSpoolPath(const char* (*environment)(const char* name));
