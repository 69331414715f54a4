/*
 * Reads a folder's entry names with opendir and readdir, leaving out "." and "..", and joins a
 * folder path and an entry name into one path.
 */
#include "platform/FolderEntries.h"

#include <dirent.h>

#include <utility>

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    closedir(dir);
    return names;
}

std::string EntryPath(const std::string& folder, const std::string& name) {
    // An empty folder gives "/name"; "a/" with "b" gives "a/b".
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}
