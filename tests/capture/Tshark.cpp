/*
 * Runs tshark against a private copy of the dissector, inside a temporary folder that also holds
 * the captures, an empty plugin folder and an empty home. The constructor builds the folder and
 * records the first failure in m_error, which callers check before Write and Run; the destructor
 * removes the folder and everything in it. Run forks tshark with its output sent to files in the
 * folder, switching to the user nobody when the tests run as root, and returns the exit status
 * with both outputs. FieldRows then splits tshark's field output into rows.
 */
#include "capture/Tshark.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string ContentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Folders get 0755 and files 0644 so that nobody can traverse and read them; the chmod result is
// not checked.
void OpenToAll(const std::string& path, bool folder) {
    ::chmod(path.c_str(), folder ? 0755 : 0644);
}

}  // namespace

// Searches PATH left to right and returns the first executable tshark; an empty entry means the
// current folder, so ":/opt/bin" checks ./tshark and then /opt/bin/tshark. An unset PATH falls
// back to /usr/bin:/bin.
std::string TsharkPath() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/tshark";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

TsharkFolder::TsharkFolder() {
    std::string pattern = (fs::temp_directory_path() / "whorlix-tshark-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; on failure m_folder stays empty, so the destructor
    // removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr) {
        m_error = std::string("cannot make a folder for tshark: ") + std::strerror(errno);
        return;
    }
    m_folder = pattern;
    OpenToAll(m_folder, true);
    for (const char* sub : {"plugins", "home"}) {
        fs::create_directory(m_folder + "/" + sub);
        OpenToAll(m_folder + "/" + sub, true);
    }
    // The home is tshark's own, whoever it runs as.
    const passwd* nobody = ::getpwnam("nobody");
    // Only under effective root, where Run drops to nobody, does the home need nobody as its
    // owner; otherwise tshark runs as the current user, who already owns it.
    if (::geteuid() == 0 && nobody != nullptr) {
        if (::chown((m_folder + "/home").c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_error = std::string("cannot give tshark's home to nobody: ") + std::strerror(errno);
            return;
        }
    }
    m_dissector = m_folder + "/whorlix.lua";
    std::error_code failure;
    // WHORLIX_DISSECTOR is a string literal, as its concatenation below requires; the copy goes
    // into a fresh folder, so it never meets an existing file.
    fs::copy_file(WHORLIX_DISSECTOR, m_dissector, failure);
    if (failure) {
        m_error = std::string("cannot copy the dissector " WHORLIX_DISSECTOR ": ") + failure.message();
        return;
    }
    OpenToAll(m_dissector, false);
}

// Errors are captured rather than thrown, as a destructor must not throw.
TsharkFolder::~TsharkFolder() {
    if (!m_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}

std::string TsharkFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = m_folder + "/" + name;
    // The temporary stream flushes and closes at the end of this statement, before the chmod, so
    // tshark sees the whole file; the write itself is not checked.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    OpenToAll(path, false);
    return path;
}

// status stays -1 when the child's end cannot be collected, for example when fork fails; err gets
// any message of its own first, with tshark's standard error appended after it.
TsharkFolder::Outcome TsharkFolder::Run(const std::vector<std::string>& args) const {
    Outcome outcome;
    const std::string tshark = TsharkPath();
    if (tshark.empty()) {
        outcome.status = 127;
        outcome.err = "tshark is not installed (scripts/setup installs it)";
        return outcome;
    }
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    const bool root = ::geteuid() == 0;
    if (root) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            outcome.err = "the tests run as root, and there is no user nobody to run tshark as";
            return outcome;
        }
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }

    // The dissector last: -G takes no option before it.
    std::vector<std::string> line = {tshark};
    line.insert(line.end(), args.begin(), args.end());
    line.push_back("-X");
    line.push_back("lua_script:" + m_dissector);
    // The pointers refer into line's strings, so line must stay unchanged until execv; nothing
    // touches it after this.
    std::vector<char*> argv;
    for (std::string& arg : line) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string home = m_folder + "/home";
    const std::string plugins = m_folder + "/plugins";
    const std::string outPath = m_folder + "/tshark.out";
    const std::string errPath = m_folder + "/tshark.err";
    // O_CLOEXEC keeps these descriptors out of tshark; the copies dup2 makes on 1 and 2 do not
    // carry the flag and survive exec.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) {
        outcome.err = std::string("cannot open tshark's output files: ") + std::strerror(errno);
        if (out >= 0) {
            ::close(out);
        }
        if (err >= 0) {
            ::close(err);
        }
        return outcome;
    }
    const pid_t pid = ::fork();
    // In the child, exit 126 means the redirection or chdir failed, 125 means the switch to nobody
    // failed and 127 means execv failed. Groups are dropped, then gid and then uid are set,
    // because after setuid the process can no longer change its groups. HOME and the config and
    // plugin variables then point into the private folder.
    if (pid == 0) {
        if (::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(m_folder.c_str()) != 0) {
            ::_exit(126);
        }
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
            ::_exit(125);
        }
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("WIRESHARK_CONFIG_DIR", (home + "/wireshark").c_str(), 1);
        ::setenv("WIRESHARK_PLUGIN_DIR", plugins.c_str(), 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    int status = 0;
    pid_t waited = -1;
    // Retries the wait when a signal interrupts it, so the status is not lost.
    do {
        waited = pid < 0 ? -1 : ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid) {
        // A signal death is reported the way shells report it: killed by signal 9 gives 137.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Both outputs are read even when tshark failed, so a test can show what it wrote.
    outcome.out = ContentOf(outPath);
    outcome.err += ContentOf(errPath);
    return outcome;
}

// Every tab separates a field, so empty fields are kept: "a\t\tb" gives {"a", "", "b"}, and an
// empty line gives one empty field.
std::vector<std::vector<std::string>> FieldRows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    std::stringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        fields.push_back(line.substr(start));
        rows.push_back(std::move(fields));
    }
    return rows;
}
