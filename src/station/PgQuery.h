#pragma once
#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Thin helpers over libpq: statements of the program's own text, their values passed as parameters
// (never spliced into the text), their results owned and read back as the station's types.

struct PgResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

// The values of a statement's parameters ($1, $2, ...), as text; NULL for a missing number.
class PgParams {
public:
    PgParams& Text(const std::string& value);
    PgParams& Int(int64_t value);
    PgParams& Double(const std::optional<double>& value);

    int Count() const { return static_cast<int>(m_values.size()); }
    // The values as libpq takes them; they live as long as this object is unchanged.
    std::vector<const char*> Pointers() const;

private:
    std::vector<std::optional<std::string>> m_values;
};

// Runs the statement; the result is null only when libpq could not even make one.
PgResult PgExec(PGconn* conn, const char* sql, const PgParams& params = PgParams());
// Whether the result is one of a statement that completed: a command, or rows.
bool PgSucceeded(const PGresult* result);
// Why the statement failed: the server's message, else the connection's.
std::string PgFailure(PGconn* conn, const PGresult* result);
// The connection's last message on one line.
std::string PgConnectionMessage(const PGconn* conn);

// The values of a row; false when the text is no such value.
bool PgInt(const PGresult* result, int row, int column, int64_t& value);
bool PgDouble(const PGresult* result, int row, int column, std::optional<double>& value);
std::string PgText(const PGresult* result, int row, int column);

// A transaction that rolls back unless committed.
class PgTransaction {
public:
    explicit PgTransaction(PGconn* conn) : m_conn(conn) {}
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;

    // `begin` is the statement that opens it ("BEGIN", "BEGIN ISOLATION LEVEL ..."); false, with `error`
    // set, when it or the commit failed.
    bool Begin(std::string& error, const char* begin = "BEGIN");
    bool Commit(std::string& error);

private:
    PGconn* m_conn;
    bool m_open = false;
};
