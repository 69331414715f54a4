/*
 * Runs a private PostgreSQL server for the tests. Make finds the server programs, makes a
 * temporary folder, runs initdb as the right account, then appends settings and replaces the
 * access rules. Start runs pg_ctl and creates the station role once; Stop kills the server at
 * once; Remove stops it and deletes the folder. Admin and Number open a fresh administrator
 * connection for each call. SharedPgServer creates one global server, and a test environment
 * deletes it when the program ends.
 */
#include "station/PgServer.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

// Used as initdb's superuser and in AdminUrl; the second line of kAccess trusts it without a
// password.
constexpr const char* kAdminRole = "whorlix";

// Who runs the server's programs: the postgres user when the tests run as root.
struct Account {
    bool change = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Leaves the account unchanged (change false) when not root, so programs run as the tests' own
// user; only root can fail here.
bool ProgramsAccount(Account& account, std::string& error) {
    if (::geteuid() != 0) {
        return true;
    }
    const passwd* user = ::getpwnam("postgres");
    if (user == nullptr) {
        error = "the tests run as root, and there is no postgres user to run the PostgreSQL server as";
        return false;
    }
    account = {true, user->pw_uid, user->pw_gid};
    return true;
}

// The newest /usr/lib/postgresql/<version>/bin that holds initdb; empty when there is none.
std::string FindServerPrograms() {
    std::string found;
    long newest = -1;
    std::error_code failure;
    // The error_code overload makes a missing /usr/lib/postgresql give no entries instead of
    // throwing, so the result is empty.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", failure)) {
        const std::string bin = entry.path().string() + "/bin";
        // The folder name read as a number: "16" beats "15", and a name that is not a number
        // counts as 0.
        const long version = std::strtol(entry.path().filename().c_str(), nullptr, 10);
        if (::access((bin + "/initdb").c_str(), X_OK) == 0 && version > newest) {
            found = bin;
            newest = version;
        }
    }
    return found;
}

// Runs the program as the account, its output appended to the log; true when it exited with 0.
bool RunProgram(const std::vector<std::string>& args, const std::string& log, const Account& account) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // O_APPEND lets initdb and every pg_ctl call add to the one programs.log that Log() shows.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) {
        return false;
    }
    // A failed fork leaves pid negative, so no wait is made and the result is false.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Nothing of the tests' reaches the server: not their output, not their connections.
        if (::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::close_range(3, ~0U, 0) != 0) {
            ::_exit(126);
        }
        // Groups and gid go before uid, because after setuid the process may no longer change
        // them; each failure exits with its own nonzero code.
        if (account.change &&
            (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)) {
            ::_exit(125);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out);
    int status = 0;
    pid_t waited = -1;
    // waitpid is retried when a signal interrupts it.
    do {
        waited = pid < 0 ? -1 : ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string PercentEncoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Letters, digits and "-_.~" pass as they are; every other byte becomes %XX in upper case,
        // so "/" (0x2F) becomes "%2F".
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

// A file that cannot be opened gives empty text, so Log still works before the logs exist.
std::string ContentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Settings of a server for tests: reached through its folder alone, and nothing waits for the disk. A
// commit still reaches the write-ahead log before it is answered (synchronous_commit stays on), so that
// an immediate stop, which the tests use as a crash, loses no run the store was told was kept.
std::string ServerSettings(const std::string& folder) {
    // Single quotes are doubled for the configuration file's quoted string. The leading newline
    // starts the appended lines on a line of their own.
    std::string quoted;
    for (const char c : folder) {
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return "\nlisten_addresses = ''\nunix_socket_directories = '" + quoted + "'\nfsync = off\n";
}

// The station logs in with its password; the administrator is trusted.
const char* const kAccess =
    "local all station scram-sha-256\n"
    "local all all trust\n";

}  // namespace

PgServer::~PgServer() {
    Remove();
}

bool PgServer::Make() {
    m_bin = FindServerPrograms();
    if (m_bin.empty()) {
        m_error =
            "no PostgreSQL server programs: /usr/lib/postgresql/*/bin/initdb is missing. Install the "
            "postgresql package (scripts/setup does)";
        return false;
    }
    Account account;
    if (!ProgramsAccount(account, m_error)) {
        return false;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "whorlix-pg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        m_error = "cannot make a folder for the PostgreSQL server: " + std::string(std::strerror(errno));
        return false;
    }
    m_folder = pattern;
    // The postgres user must own the folder so that initdb can create data inside it.
    if (account.change && ::chown(m_folder.c_str(), account.uid, account.gid) != 0) {
        m_error = "cannot give " + m_folder + " to the postgres user: " + std::strerror(errno);
        return false;
    }
    const std::string data = m_folder + "/data";
    // Trust only holds until pg_hba.conf is replaced below; --no-sync skips waiting for the disk.
    if (!RunProgram({m_bin + "/initdb", "-D", data, "-U", kAdminRole, "--auth=trust", "-E", "UTF8",
                     "--locale=C", "--no-sync"},
                    m_folder + "/programs.log", account)) {
        m_error = "initdb failed:\n" + Log();
        return false;
    }
    // The appended lines follow initdb's own settings and override any earlier value; pg_hba.conf
    // is truncated so that only kAccess applies.
    std::ofstream(data + "/postgresql.conf", std::ios::app) << ServerSettings(m_folder);
    std::ofstream(data + "/pg_hba.conf", std::ios::trunc) << kAccess;
    return true;
}

bool PgServer::Start() {
    if (m_running) {
        return true;
    }
    // A server is made only when it has no folder; after Remove clears the folder, the next Start
    // makes a new one.
    if (m_folder.empty() && !Make()) {
        return false;
    }
    Account account;
    // The result is not checked because Make already passed this check for the existing folder.
    ProgramsAccount(account, m_error);
    // -w makes pg_ctl wait, up to 60 seconds, until the server accepts connections, so callers can
    // connect once this returns true.
    if (!RunProgram({m_bin + "/pg_ctl", "start", "-D", m_folder + "/data", "-l", m_folder + "/server.log",
                     "-w", "-t", "60"},
                    m_folder + "/programs.log", account)) {
        m_error = "the PostgreSQL server did not start:\n" + Log();
        return false;
    }
    m_running = true;
    const std::string role =
        std::string("CREATE ROLE ") + kStationRole + " LOGIN PASSWORD '" + kStationPassword + "'";
    // The role is created only on the first successful start; restarts after Stop keep it and skip
    // the CREATE, which would fail as a duplicate.
    m_roleMade = m_roleMade || Admin("postgres", role);
    return m_roleMade;
}

bool PgServer::Stop() {
    if (!m_running) {
        return true;
    }
    Account account;
    ProgramsAccount(account, m_error);
    // Immediate mode does not wait for clients, so open connections are cut as in a crash.
    if (!RunProgram({m_bin + "/pg_ctl", "stop", "-D", m_folder + "/data", "-m", "immediate", "-w"},
                    m_folder + "/programs.log", account)) {
        m_error = "the PostgreSQL server did not stop:\n" + Log();
        return false;
    }
    m_running = false;
    return true;
}

// Does nothing for a server never made; a failed stop does not prevent deleting the folder.
void PgServer::Remove() {
    if (m_folder.empty()) {
        return;
    }
    Stop();
    std::error_code failure;
    std::filesystem::remove_all(m_folder, failure);
    m_folder.clear();
}

std::string PgServer::Log() const {
    return "--- initdb and pg_ctl:\n" + ContentOf(m_folder + "/programs.log") + "--- the server:\n" +
           ContentOf(m_folder + "/server.log");
}

std::string PgServer::HostParameter() const {
    return "host=" + PercentEncoded(m_folder);
}

std::string PgServer::StationUrl(const std::string& database) const {
    // The host part after "@" is empty, so the socket folder comes from the host= parameter.
    return std::string("postgresql://") + kStationRole + ":" + kStationPasswordInUrl + "@/" + database + "?" +
           HostParameter();
}

std::string PgServer::AdminUrl(const std::string& database) const {
    return std::string("postgresql://") + kAdminRole + "@/" + database + "?" + HostParameter();
}

bool PgServer::Admin(const std::string& database, const std::string& sql) {
    PGconn* conn = PQconnectdb(AdminUrl(database).c_str());
    // When the connection fails, result stays null; libpq reports a null result as a failure, so
    // ok is false and the connection's message is kept.
    PGresult* result = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.c_str()) : nullptr;
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) {
        m_error = sql + ": " + PQerrorMessage(conn);
    }
    PQclear(result);
    PQfinish(conn);
    return ok;
}

std::string PgServer::NewDatabase() {
    // Names run records_1, records_2, and so on; the counter advances even when creation fails, so
    // no name is reused.
    const std::string name = "records_" + std::to_string(++m_databases);
    return Admin("postgres", "CREATE DATABASE " + name + " OWNER " + kStationRole) ? name : std::string();
}

int64_t PgServer::Number(const std::string& database, const std::string& sql) {
    PGconn* conn = PQconnectdb(AdminUrl(database).c_str());
    PGresult* result = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.c_str()) : nullptr;
    int64_t value = -1;
    // Only one non-null value counts; from_chars leaves value at -1 when the text does not start
    // with a number.
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 && !PQgetisnull(result, 0, 0)) {
        const char* text = PQgetvalue(result, 0, 0);
        std::from_chars(text, text + PQgetlength(result, 0, 0), value);
    } else {
        m_error = sql + ": " + PQerrorMessage(conn);
    }
    PQclear(result);
    PQfinish(conn);
    return value;
}

namespace {

PgServer* g_server = nullptr;

// Removes the server when the tests are done, after showing its log should a test have failed.
class PgServerEnvironment : public ::testing::Environment {
public:
    // Runs once after all tests; the log is printed before deleting the server, which removes the
    // folder that holds it.
    void TearDown() override {
        if (g_server == nullptr) {
            return;
        }
        if (::testing::UnitTest::GetInstance()->failed_test_count() > 0) {
            std::cerr << "A test failed; the PostgreSQL server's logs follow.\n"
                      << g_server->Log() << std::flush;
        }
        delete g_server;
        g_server = nullptr;
    }
};

// Registered during static initialisation, before any test runs; gtest takes ownership of the
// environment.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new PgServerEnvironment);

}  // namespace

PgServer& SharedPgServer() {
    if (g_server == nullptr) {
        g_server = new PgServer;
    }
    // A test that failed with the server stopped leaves it for the next to start.
    g_server->Start();
    return *g_server;
}
