/*
 * Reads a file's head into a buffer, writes a buffer as a whole file, and lists a folder's
 * template files in natural order. The listing keeps regular files whose names end in .fpt in any
 * letter case, then sorts them with NaturalLess, where digit runs compare as numbers.
 */
#include "app/TemplateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares the last four characters with ".fpt", ignoring ASCII case: "A.FPT" matches, but
// "a.fpt.bak" does not.
bool EndsWithTemplateExtension(const std::string& name) {
    static const char kExtension[] = ".fpt";
    const size_t length = sizeof(kExtension) - 1;
    if (name.size() < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (LowerAscii(name[name.size() - length + i]) != kExtension[i]) {
            return false;
        }
    }
    return true;
}

// End of the run of digits that starts at i.
size_t DigitRunEnd(const std::string& s, size_t i) {
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
    }
    return i;
}

// Compares the numbers of two digit runs, leading zeros aside: -1, 0 or 1.
int CompareNumbers(const std::string& a, size_t i, size_t endA, const std::string& b, size_t j, size_t endB) {
    // Example: "007" against "12": once the zeros are gone, the lengths 1 and 2 decide, so 7 < 12.
    // Runs of equal length compare digit by digit.
    while (i < endA && a[i] == '0') {
        ++i;
    }
    while (j < endB && b[j] == '0') {
        ++j;
    }
    if (endA - i != endB - j) {
        return endA - i < endB - j ? -1 : 1;
    }
    const int order = a.compare(i, endA - i, b, j, endB - j);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Digit runs on both sides compare as numbers, and other characters compare ASCII-lowercased.
// Example: "t2" < "t10" and "T2" equals "t02"; if one string is a prefix of the other, the shorter
// sorts first.
int NaturalCompare(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const size_t endA = DigitRunEnd(a, i);
            const size_t endB = DigitRunEnd(b, j);
            if (const int order = CompareNumbers(a, i, endA, b, j, endB); order != 0) {
                return order;
            }
            i = endA;
            j = endB;
            continue;
        }
        const unsigned char ca = static_cast<unsigned char>(LowerAscii(a[i]));
        const unsigned char cb = static_cast<unsigned char>(LowerAscii(b[j]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    return 0;
}

}  // namespace

// Returns the bytes read, which can be fewer than nCapacity at end of file, or -1 for a path that
// cannot be opened or is a folder. EINTR is retried; any other error, including an empty pipe that
// would block, ends the read with what was gathered so far.
int ReadFileHead(const std::string& path, uint8_t* pbyBuffer, int nCapacity) {
    // Non-blocking, so that a pipe without writer or a device answers at once instead of hanging.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    int done = 0;
    while (done < nCapacity) {
        const ssize_t count = ::read(fd, pbyBuffer + done, static_cast<size_t>(nCapacity - done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        done += static_cast<int>(count);
    }
    ::close(fd);
    return done;
}

bool WriteWholeFile(const std::string& path, const uint8_t* pbyData, int nCount) {
    // Creates or truncates the file, with mode 0666 narrowed by the umask. Returns true only when
    // every byte was written and close succeeded; a failure can leave the file partly written.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return false;
    }
    int done = 0;
    while (done < nCount) {
        const ssize_t count = ::write(fd, pbyData + done, static_cast<size_t>(nCount - done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        done += static_cast<int>(count);
    }
    const bool closed = ::close(fd) == 0;
    return closed && done == nCount;
}

std::vector<std::string> ListTemplateFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    struct Entry {
        std::string name;
        std::string path;
    };
    std::vector<Entry> entries;
    std::error_code error;
    // An error opening or stepping through the folder ends the walk quietly with what was
    // gathered; a missing folder gives an empty list.
    for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code kindError;
        // is_regular_file follows symlinks, so a link to a template file is listed; a failed check
        // counts as not regular.
        if (EndsWithTemplateExtension(name) && it->is_regular_file(kindError)) {
            entries.push_back({std::move(name), it->path().string()});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return NaturalLess(a.name, b.name); });
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (Entry& entry : entries) {
        paths.push_back(std::move(entry.path));
    }
    return paths;
}

bool NaturalLess(const std::string& a, const std::string& b) {
    const int order = NaturalCompare(a, b);
    // Names that are equal in natural order, such as "a1" and "A01", fall back to byte order, so
    // the sorted result does not depend on the input order.
    return order != 0 ? order < 0 : a < b;
}
