#pragma once
#include <memory>
#include <string>

#include "station/RecordStore.h"

// The records in a SQLite file of the station's own, which several stations (threads or processes) may
// share: the file is in WAL mode, a writer waits for another as long as a busy timeout allows, and every
// change is one transaction. The schema's version is the file's user_version.

// The records file at the path, created (with its folder) when missing. Null, with what went wrong in
// `error`, when the path names something other than a regular file, the file is not a records file of a
// version this program knows, or it cannot be opened.
std::unique_ptr<RecordStore> OpenSqliteRecordStore(const std::string& path, std::string* error);

// The records file a station uses unless told otherwise: $XDG_DATA_HOME/whorlix/station-records.sqlite,
// else $HOME/.local/share/whorlix/station-records.sqlite (relative values ignored, as XDG asks). Empty when
// neither variable gives a folder. `environment` reads a variable, null when it is not set (getenv).
std::string DefaultRecordsPath(const char* (*environment)(const char* name));
