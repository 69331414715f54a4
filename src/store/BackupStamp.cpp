/*
 * Supplies the creation time and tool version texts stored in each backup.
 */
#include <ctime>

#include "store/Backup.h"

#ifndef WHORLIX_VERSION
#error "the build passes the project's version as WHORLIX_VERSION"
#endif

std::string BackupTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32] = {};
    // The time is UTC in ISO 8601 form with a trailing Z; if it cannot be converted or formatted,
    // the result is an empty string.
    if (::gmtime_r(&now, &utc) == nullptr ||
        std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
        return std::string();
    }
    return text;
}

std::string BackupToolVersion() {
    return WHORLIX_VERSION;
}
