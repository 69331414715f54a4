/*
 * Wraps SQLite handles for their lifetimes: SqliteDatabase closes its connection, SqliteStatement
 * finalizes its prepared statement, and SqliteTransaction rolls back in its destructor unless
 * Commit succeeded. Statements and transactions use the database's handle, so the database must
 * outlive them. OpenFile and OpenImage turn on defensive mode and turn off schema trust, triggers
 * and views before any statement runs. Bind and step calls on a statement that failed to prepare
 * return false or SQLITE_MISUSE instead of reaching SQLite.
 */
#include "store/Sqlite.h"

SqliteDatabase::~SqliteDatabase() {
    if (m_db != nullptr) {
        // With close_v2, a connection that still has unfinalized statements closes once the last
        // of them is finalized.
        sqlite3_close_v2(m_db);
    }
}

bool SqliteDatabase::OpenInMemory() {
    return sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                           nullptr) == SQLITE_OK;
}

bool SqliteDatabase::OpenFile(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        return false;
    }
    int off = 0;
    // off receives each setting's new state and is not checked.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, &off);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &off);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &off);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &off);
    return true;
}

bool SqliteDatabase::OpenImage(unsigned char* pImage, sqlite3_int64 nSize, int nMaxValueLength) {
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                        nullptr) != SQLITE_OK) {
        // The image is freed here because deserialize, which would have taken it over, is never
        // reached.
        sqlite3_free(pImage);
        return false;
    }
    int off = 0;
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, &off);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &off);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &off);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &off);
    // Set before the image is attached, so the limit is in force for every read of it.
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, nMaxValueLength);
    // FREEONCLOSE hands the image to SQLite. nSize serves as both the data size and the buffer
    // size, and READONLY keeps the database from being written.
    return sqlite3_deserialize(m_db, "main", pImage, nSize, nSize,
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) == SQLITE_OK;
}

bool SqliteDatabase::Execute(const char* pszSql) {
    // The error text is not returned; LastError reads it from the connection until a later call
    // replaces it.
    return m_db != nullptr && sqlite3_exec(m_db, pszSql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

unsigned char* SqliteDatabase::Serialize(sqlite3_int64* pnSize) {
    // With flags 0, SQLite returns a fresh copy, which the caller frees with sqlite3_free.
    return m_db == nullptr ? nullptr : sqlite3_serialize(m_db, "main", pnSize, 0);
}

std::string SqliteDatabase::LastError() const {
    return m_db == nullptr ? std::string("no database") : std::string(sqlite3_errmsg(m_db));
}

SqliteStatement::SqliteStatement(const SqliteDatabase& db, const char* pszSql) {
    // A failed prepare leaves m_statement null, so IsValid reports it and later calls on the
    // statement are refused; finalizing null does nothing.
    if (db.Get() == nullptr || sqlite3_prepare_v2(db.Get(), pszSql, -1, &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

bool SqliteStatement::BindInt(int nIndex, int64_t nValue) {
    return m_statement != nullptr && sqlite3_bind_int64(m_statement, nIndex, nValue) == SQLITE_OK;
}

bool SqliteStatement::BindBlob(int nIndex, const void* pData, int nSize) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning.
    return m_statement != nullptr &&
           sqlite3_bind_blob(m_statement, nIndex, pData, nSize, SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqliteStatement::BindText(int nIndex, const std::string& text) {
    // The size check keeps the cast to int from wrapping for text longer than 2^31 - 1 bytes.
    return m_statement != nullptr && text.size() <= 0x7FFFFFFF &&
           sqlite3_bind_text(m_statement, nIndex, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqliteStatement::BindDouble(int nIndex, double value) {
    return m_statement != nullptr && sqlite3_bind_double(m_statement, nIndex, value) == SQLITE_OK;
}

bool SqliteStatement::BindNull(int nIndex) {
    return m_statement != nullptr && sqlite3_bind_null(m_statement, nIndex) == SQLITE_OK;
}

int SqliteStatement::Step() {
    return m_statement == nullptr ? SQLITE_MISUSE : sqlite3_step(m_statement);
}

bool SqliteStatement::Run() {
    // A statement that yields a row counts as not completed.
    return Step() == SQLITE_DONE;
}

bool SqliteStatement::Reset() {
    // Bindings are cleared too, so each run must bind every parameter afresh.
    return m_statement != nullptr && sqlite3_reset(m_statement) == SQLITE_OK &&
           sqlite3_clear_bindings(m_statement) == SQLITE_OK;
}

int SqliteStatement::ColumnType(int nColumn) const {
    return sqlite3_column_type(m_statement, nColumn);
}

int64_t SqliteStatement::ColumnInt(int nColumn) const {
    return sqlite3_column_int64(m_statement, nColumn);
}

double SqliteStatement::ColumnDouble(int nColumn) const {
    return sqlite3_column_double(m_statement, nColumn);
}

std::string SqliteStatement::ColumnText(int nColumn) const {
    // The pointer first, then the size, as SQLite asks.
    const unsigned char* text = sqlite3_column_text(m_statement, nColumn);
    const int size = sqlite3_column_bytes(m_statement, nColumn);
    // A NULL value gives a null pointer, and zero-length text also comes back empty.
    return text == nullptr || size <= 0 ? std::string()
                                        : std::string(reinterpret_cast<const char*>(text), size);
}

const uint8_t* SqliteStatement::ColumnBytes(int nColumn, int* pnSize) const {
    // The pointer first, then the size, as SQLite asks.
    const void* data = ColumnType(nColumn) == SQLITE_TEXT
                           ? static_cast<const void*>(sqlite3_column_text(m_statement, nColumn))
                           : sqlite3_column_blob(m_statement, nColumn);
    const int size = sqlite3_column_bytes(m_statement, nColumn);
    *pnSize = data == nullptr || size < 0 ? 0 : size;
    return static_cast<const uint8_t*>(data);
}

SqliteTransaction::~SqliteTransaction() {
    if (m_open) {
        m_db.Execute("ROLLBACK");
    }
}

bool SqliteTransaction::Begin(bool immediate) {
    // m_open records only whether BEGIN ran, which decides whether the destructor rolls back.
    m_open = m_db.Execute(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    return m_open;
}

bool SqliteTransaction::Commit() {
    if (!m_open) {
        return false;
    }
    if (!m_db.Execute("COMMIT")) {
        // A failed COMMIT may leave the transaction open (SQLITE_BUSY); the destructor rolls it back.
        m_open = sqlite3_get_autocommit(m_db.Get()) == 0;
        return false;
    }
    m_open = false;
    return true;
}
