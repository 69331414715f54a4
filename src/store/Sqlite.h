#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>

// Thin owners of SQLite's handles: a database connection and a prepared statement, each closed at the end.
// Values only ever reach SQL through bound parameters.

class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // An empty database in memory, for building a file.
    bool OpenInMemory();
    // A database file, read and written, created when missing. The file's schema is not trusted: its
    // triggers, views and functions named by the schema are switched off.
    bool OpenFile(const std::string& path);
    // A database image, taken over (allocated with sqlite3_malloc64; freed by SQLite whatever happens),
    // read-only, with everything a hostile file could use switched off: triggers, views, functions named
    // by the schema, and values longer than nMaxValueLength bytes.
    bool OpenImage(unsigned char* pImage, sqlite3_int64 nSize, int nMaxValueLength);

    // Runs statements without parameters, text of the program's own.
    bool Execute(const char* pszSql);
    // The whole database as one file image, allocated with sqlite3_malloc64; null on failure.
    unsigned char* Serialize(sqlite3_int64* pnSize);

    sqlite3* Get() const { return m_db; }
    std::string LastError() const;

private:
    sqlite3* m_db = nullptr;
};

class SqliteStatement {
public:
    SqliteStatement(const SqliteDatabase& db, const char* pszSql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool IsValid() const { return m_statement != nullptr; }

    // Parameters count from 1.
    bool BindInt(int nIndex, int64_t nValue);
    bool BindBlob(int nIndex, const void* pData, int nSize);
    bool BindText(int nIndex, const std::string& text);
    bool BindDouble(int nIndex, double value);
    bool BindNull(int nIndex);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Runs a statement that returns no row; true when it completed.
    bool Run();
    bool Reset();

    // Columns count from 0; only call them after Step returned SQLITE_ROW.
    int ColumnType(int nColumn) const;
    int64_t ColumnInt(int nColumn) const;
    double ColumnDouble(int nColumn) const;
    // The value as text (a number converted, NULL empty).
    std::string ColumnText(int nColumn) const;
    // The bytes of a BLOB or TEXT value and their count; the pointer lives until the next Step.
    const uint8_t* ColumnBytes(int nColumn, int* pnSize) const;

private:
    sqlite3_stmt* m_statement = nullptr;
};

// A transaction that rolls back unless committed. Immediate ones take the write lock at once, so that a
// read and the write that depends on it see no other writer in between (and wait for one that is busy as
// the connection's busy timeout allows).
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db) : m_db(db) {}
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool Begin(bool immediate);
    bool Commit();

private:
    SqliteDatabase& m_db;
    bool m_open = false;
};
