#pragma once
#include <memory>
#include <string>

#include "station/RecordStore.h"

// Opens the records a user names: "" for the default SQLite file in the user's data folder, a path for
// another SQLite file, postgresql://... (or postgres://...) for a line's shared server. Null, with why
// in *error, when they cannot be opened. The environment is read through the lookup.
std::unique_ptr<RecordStore> OpenRecordStore(const std::string& where,
                                             const char* (*environment)(const char*), std::string* error);
