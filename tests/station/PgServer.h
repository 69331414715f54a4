#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// A PostgreSQL server of the tests' own: made with initdb in a folder of its own under the temporary
// folder, reached on a Unix socket there alone (no TCP), with fsync off. Run by the postgres user when the
// tests run as root (the server refuses root), by the tests' user otherwise. The programs are those of the
// newest /usr/lib/postgresql/<version>/bin.
//
// Two roles: the administrator the tests use to look at what was written (trusted, no password), and the
// station, which logs in with a password (scram-sha-256) and owns the databases the tests make.
class PgServer {
public:
    static constexpr const char* kStationRole = "station";
    // Characters a URL must percent-encode, so that the password is found however it is written.
    static constexpr const char* kStationPassword = "Wh0r:l@x/s3cret?";
    static constexpr const char* kStationPasswordInUrl = "Wh0r%3Al%40x%2Fs3cret%3F";

    PgServer() = default;
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Makes the server the first time, then starts it; false, with Error() set, when either failed.
    bool Start();
    // Stops it at once (pg_ctl stop -m immediate), as a crash or a pulled cable would leave its clients.
    bool Stop();
    // Stops it and removes its folder.
    void Remove();

    // Running, with the station's role made.
    bool Ready() const { return m_running && m_roleMade; }
    const std::string& Error() const { return m_error; }
    // The server's log and that of initdb and pg_ctl.
    std::string Log() const;

    // A new database owned by the station role; empty, with Error() set, on failure.
    std::string NewDatabase();
    // The URL of the database for the station, with its password, and for the administrator.
    std::string StationUrl(const std::string& database) const;
    std::string AdminUrl(const std::string& database) const;
    // The socket's folder as a URL's host= parameter: "host=%2Ftmp%2F...".
    std::string HostParameter() const;
    // The number the query gives as the administrator, -1 on failure.
    int64_t Number(const std::string& database, const std::string& sql);

private:
    bool Make();
    bool Admin(const std::string& database, const std::string& sql);

    std::string m_folder;
    std::string m_bin;
    std::string m_error;
    bool m_running = false;
    bool m_roleMade = false;
    int m_databases = 0;
};

// The tests' one server, started at the first call and removed when the test program ends (its log
// printed then when a test failed). Check Ready() and Error(): a server that cannot start fails the test.
PgServer& SharedPgServer();

// Tests on the shared server, each in a database of its own.
class PgServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = &SharedPgServer();
        ASSERT_TRUE(m_server->Ready()) << m_server->Error();
        m_database = m_server->NewDatabase();
        ASSERT_NE(m_database, "") << m_server->Error();
    }
    // The station's URL of the test's database, with the password.
    std::string Url() const { return m_server->StationUrl(m_database); }
    // The URL as the station shows it: without the password.
    std::string Shown() const {
        return "postgresql://station@/" + m_database + "?" + m_server->HostParameter();
    }
    // A number from the test's database, read as the administrator.
    int64_t Number(const std::string& sql) { return m_server->Number(m_database, sql); }

    PgServer* m_server = nullptr;
    std::string m_database;
};
