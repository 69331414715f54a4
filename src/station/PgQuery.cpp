/*
 * Wraps libpq so that statements run with text parameters and their results are read into the
 * station's types. PgParams gathers each value as text or NULL, and PgExec hands them to
 * PQexecParams. PgSucceeded and PgFailure judge the result, while PgInt, PgDouble and PgText read
 * its cells. PgTransaction rolls back on destruction unless Commit ran.
 */
#include "station/PgQuery.h"

#include "station/LibPqLoader.h"

#include <charconv>
#include <cmath>
#include <string>

PgParams& PgParams::Text(const std::string& value) {
    m_values.emplace_back(value);
    return *this;
}

PgParams& PgParams::Int(int64_t value) {
    m_values.emplace_back(std::to_string(value));
    return *this;
}

// The shortest text that reads back as the same number; the server's names for what is not finite.
PgParams& PgParams::Double(const std::optional<double>& value) {
    // An absent number is kept as no text; Pointers turns that into a null pointer, which the
    // server takes as NULL.
    if (!value) {
        m_values.emplace_back(std::nullopt);
    } else if (std::isnan(*value)) {
        m_values.emplace_back("NaN");
    } else if (std::isinf(*value)) {
        m_values.emplace_back(*value > 0 ? "Infinity" : "-Infinity");
    } else {
        // Without a format, std::to_chars writes the shortest text that reads back as the same
        // double, so 0.1 becomes "0.1".
        char text[64];
        const std::to_chars_result written = std::to_chars(text, text + sizeof text, *value);
        m_values.emplace_back(std::string(text, written.ptr));
    }
    return *this;
}

// The pointers point into the strings in m_values, so they go stale once a value is added or this
// object is destroyed.
std::vector<const char*> PgParams::Pointers() const {
    std::vector<const char*> pointers;
    pointers.reserve(m_values.size());
    for (const std::optional<std::string>& value : m_values) {
        pointers.push_back(value ? value->c_str() : nullptr);
    }
    return pointers;
}

// No parameter types, lengths or formats are given, so every value goes as text and the server
// infers its type from the statement; the final 0 asks for text results.
PgResult PgExec(PGconn* conn, const char* sql, const PgParams& params) {
    const std::vector<const char*> values = params.Pointers();
    return PgResult(PQexecParams(conn, sql, params.Count(), nullptr, values.data(), nullptr, nullptr, 0));
}

bool PgSucceeded(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

namespace {

// Trailing newlines and spaces are dropped, then newlines inside become spaces, so "could not
// connect\nis it running?\n" becomes "could not connect is it running?".
std::string OneLine(const char* message) {
    std::string text = message == nullptr ? "" : message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    for (char& c : text) {
        c = c == '\n' ? ' ' : c;
    }
    return text;
}

}  // namespace

// A libpq that failed to load explains every failure first. A null connection is reported as lack
// of memory.
std::string PgConnectionMessage(const PGconn* conn) {
    const std::string unloaded = LibPqLoadFailure();
    const std::string message = !unloaded.empty() ? unloaded
                                : conn == nullptr ? "out of memory"
                                                  : OneLine(PQerrorMessage(conn));
    return message.empty() ? "no reason given" : message;
}

std::string PgFailure(PGconn* conn, const PGresult* result) {
    const char* primary = result == nullptr ? nullptr : PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    return primary != nullptr ? OneLine(primary) : PgConnectionMessage(conn);
}

bool PgInt(const PGresult* result, int row, int column, int64_t& value) {
    const char* text = PQgetvalue(result, row, column);
    const char* end = text + PQgetlength(result, row, column);
    // The whole cell must be the number, so "12x" gives false, and so does the empty text of a
    // NULL cell.
    const std::from_chars_result read = std::from_chars(text, end, value);
    return read.ec == std::errc() && read.ptr == end;
}

// A NULL cell is a missing number and counts as read. The "NaN", "Infinity" and "-Infinity" that
// PgParams::Double writes parse back through from_chars. value holds whatever was parsed even when
// false is returned.
bool PgDouble(const PGresult* result, int row, int column, std::optional<double>& value) {
    value.reset();
    if (PQgetisnull(result, row, column)) {
        return true;
    }
    const char* text = PQgetvalue(result, row, column);
    const char* end = text + PQgetlength(result, row, column);
    double number = 0;
    const std::from_chars_result read = std::from_chars(text, end, number);
    value = number;
    return read.ec == std::errc() && read.ptr == end;
}

std::string PgText(const PGresult* result, int row, int column) {
    return std::string(PQgetvalue(result, row, column),
                       static_cast<size_t>(PQgetlength(result, row, column)));
}

PgTransaction::~PgTransaction() {
    // A ROLLBACK is sent only while the connection is still up.
    if (m_open && PQstatus(m_conn) == CONNECTION_OK) {
        PgExec(m_conn, "ROLLBACK");
    }
}

bool PgTransaction::Begin(std::string& error, const char* begin) {
    const PgResult result = PgExec(m_conn, begin);
    m_open = PgSucceeded(result.get());
    if (!m_open) {
        error = PgFailure(m_conn, result.get());
    }
    return m_open;
}

bool PgTransaction::Commit(std::string& error) {
    const PgResult result = PgExec(m_conn, "COMMIT");
    // Cleared before the outcome is known, so the destructor never sends ROLLBACK after a COMMIT,
    // whether that COMMIT succeeded or not.
    m_open = false;
    if (!PgSucceeded(result.get())) {
        error = PgFailure(m_conn, result.get());
        return false;
    }
    // A transaction that had failed ends with ROLLBACK in answer to COMMIT.
    if (std::string(PQcmdStatus(result.get())) != "COMMIT") {
        error = "the transaction was rolled back";
        return false;
    }
    return true;
}
