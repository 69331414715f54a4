#pragma once
#include <memory>
#include <string>

#include "station/SpoolingRecordStore.h"

// The records on the server at the URL (PostgreSQL), spooled at spoolPath (a SQLite records file, e.g.
// DefaultSpoolPath) while the server cannot take them. The store opens even when the server cannot be
// reached, so that the operator keeps working: it tries again on every save and flush, and `error` then
// says why it could not reach the server now. Null, with what went wrong in `error`, when the URL is no
// postgresql:// URL or the spool cannot be opened. Runs left in the spool by an earlier session are sent
// at once when the server is there.
std::unique_ptr<SpoolingRecordStore> OpenServerRecordStore(const std::string& url,
                                                           const std::string& spoolPath, std::string* error);
