/*
 * Finds, reads and writes template files. ListTemplateFiles keeps folder entries with a
 * case-insensitive ".fpt" suffix whose stat target is a regular file, sorts them by natural name
 * order and returns their paths; ReadFileHead and WriteWholeFile map between the int counts of
 * their callers and the size_t counts of the platform calls.
 */
#include "store/TemplateFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/FolderEntries.h"
#include "platform/RegularFile.h"
#include "store/NaturalOrder.h"

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EndsWithTemplateExtension(const std::string& name) {
    static const char kExtension[] = ".fpt";
    // sizeof counts the closing NUL, so length is 4.
    const size_t length = sizeof(kExtension) - 1;
    if (name.size() < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        // Only the name is lowered, so the extension must stay lowercase; "A.FPT" matches.
        if (LowerAscii(name[name.size() - length + i]) != kExtension[i]) {
            return false;
        }
    }
    return true;
}

int ReadFileHead(const std::string& path, uint8_t* pbyBuffer, int nCapacity) {
    const FileDescriptor file = OpenRegularFileForReading(path.c_str());
    if (!file.IsOpen()) {
        return -1;
    }
    // A capacity of zero or less asks for zero bytes.
    const ssize_t count = ReadUpTo(file.Get(), pbyBuffer, nCapacity > 0 ? static_cast<size_t>(nCapacity) : 0);
    return count < 0 ? -1 : static_cast<int>(count);
}

bool WriteWholeFile(const std::string& path, const uint8_t* pbyData, int nCount) {
    if (nCount < 0) {
        return false;
    }
    return WriteFileAtomically(path.c_str(), pbyData, static_cast<size_t>(nCount));
}

std::vector<std::string> ListTemplateFiles(const std::string& folder) {
    struct Entry {
        std::string name;
        std::string path;
    };
    std::vector<Entry> entries;
    for (std::string& name : FolderEntries(folder)) {
        std::string path = EntryPath(folder, name);
        // A link to a template file counts as one.
        struct stat info {};
        // stat follows links, so a link to a regular file passes and a broken link is skipped.
        if (EndsWithTemplateExtension(name) && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            entries.push_back({std::move(name), std::move(path)});
        }
    }
    // Sorted by bare name, not full path.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return NaturalLess(a.name, b.name); });
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (Entry& entry : entries) {
        paths.push_back(std::move(entry.path));
    }
    return paths;
}
