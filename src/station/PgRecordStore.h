#pragma once
#include <memory>
#include <string>

#include "station/RecordStore.h"

// The records on a PostgreSQL server that every station of a line shares, named by a postgresql:// URL.
// One connection, used by one thread at a time; a connection that broke is made again once per use. A
// connection waits at most connect_timeout seconds (5 unless the URL says otherwise) for the server.
// Where() is the URL without its password; no message shows the password.

enum class PgOpen {
    RequireServer,  // null when the server cannot be reached or its tables cannot be made
    RetryLater,     // the store all the same, which tries the server again on every use
};

// A store on the server at the URL; its tables are made when missing. Null, with what went wrong in
// `error`, when the URL is no postgresql:// URL, or (RequireServer) when the server cannot be reached.
// With RetryLater a store comes back even then, and `error` says why the server could not be reached now
// (empty when it could).
std::unique_ptr<RecordStore> OpenPgRecordStore(const std::string& url, std::string* error,
                                               PgOpen open = PgOpen::RequireServer);
