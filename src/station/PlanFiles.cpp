/*
 * Helpers for the files a plan names: resolving them against the plan's folder, checking a pinned
 * sha256 text, and reading a file through at load time with Sha256OfFile, each reporting into the
 * PlanTable given.
 */
#include "station/PlanFiles.h"

#include <algorithm>
#include <cctype>

#include "station/Sha256.h"

std::string PlanFolderOf(const std::string& planPath) {
    const size_t slash = planPath.rfind('/');
    // The slash is kept so that ResolvePlanPath can simply concatenate: "plans/a.toml" gives
    // "plans/", "a.toml" gives "".
    return slash == std::string::npos ? std::string() : planPath.substr(0, slash + 1);
}

std::string ResolvePlanPath(const std::string& folder, const std::string& file) {
    // Only a leading '/' marks a name absolute; "fw.bin" under "plans/" becomes "plans/fw.bin".
    return !file.empty() && file[0] == '/' ? file : folder + file;
}

std::optional<std::string> PinnedHash(PlanTable& table, Need need) {
    std::optional<std::string> hash = table.Text("sha256", need);
    if (!hash) {
        return std::nullopt;
    }
    // Exactly 64 characters, each a hex digit of either case.
    const bool hex = hash->size() == 64 && std::all_of(hash->begin(), hash->end(), [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                     });
    if (!hex) {
        table.Mistake("sha256", "'" + *hash + "' is not 64 hex digits");
        return std::nullopt;
    }
    // Lower-cased because CheckPinnedFile compares digests as plain strings.
    for (char& c : *hash) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hash;
}

void CheckPinnedFile(PlanTable& table, const std::string& path, const std::string& sha256) {
    std::string error;
    const std::optional<std::string> actual = Sha256OfFile(path, &error);
    if (!actual) {
        // A read failure is put on "file" and no digests are compared.
        table.Mistake("file", error);
    } else if (*actual != sha256) {
        table.Mistake("sha256", path + " hashes to " + *actual + ", not to " + sha256 + " as the plan pins");
    }
}

void CheckReadableFile(PlanTable& table, const std::string& path) {
    // Read through once, as a pinned file is: a file that opens but cannot be read, or is too long, is
    // refused now rather than in the middle of a run.
    std::string error;
    if (!Sha256OfFile(path, &error)) {
        table.Mistake("file", error);
    }
}
