// The hex view and the template files on disk: plain code, no window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/HexView.h"
#include "app/TemplateFile.h"
#include "protocol/Commands.h"

namespace {

// A folder of its own under the temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        // TMPDIR is used when set, with /tmp otherwise. mkdtemp replaces the XXXXXX in the buffer
        // itself. If it fails, m_path stays empty, and tests check for that first.
        std::string pattern =
            std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/fptXXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~ScratchFolder() {
        if (!m_path.empty()) {
            std::error_code error;
            // The error_code overload is used so that a failed removal is ignored instead of
            // throwing from the destructor.
            std::filesystem::remove_all(m_path, error);
        }
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name, size_t size, uint8_t fill = 0x5A) const {
        const std::string path = m_path + "/" + name;
        // The file is rewritten from the start with size copies of fill, and the full path is
        // returned.
        std::ofstream(path, std::ios::binary) << std::string(size, static_cast<char>(fill));
        return path;
    }

private:
    std::string m_path;
};

std::vector<uint8_t> Counting(int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The uint8_t cast keeps the low byte. For example, byte 496 is 496*7+3 = 3475, which is
        // 147 or 0x93 modulo 256, as the last-line check expects.
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

TEST(HexView, TemplateIs62FullLinesAndTwoGroups) {
    const std::vector<uint8_t> bytes = Counting(TEMPLATE_SIZE);
    const std::string text = FormatHexView(bytes.data(), TEMPLATE_SIZE, 8);
    std::vector<std::string> lines;
    // The text is split on CR LF. The part after the last break becomes the final line even when
    // it has no break of its own.
    for (size_t start = 0;;) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    // With 8 bytes per line, 62 full lines hold 496 bytes and the last line holds 2, so
    // TEMPLATE_SIZE is 498. Each byte is two hex digits and a space, so a full line is 24
    // characters.
    ASSERT_EQ(lines.size(), 63u);
    for (size_t i = 0; i < 62; ++i) {
        EXPECT_EQ(lines[i].size(), 24u) << i;
    }
    EXPECT_EQ(lines[0], "03 0A 11 18 1F 26 2D 34 ");
    EXPECT_EQ(lines[62], "93 9A ") << "bytes 496 and 497";
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "every break is CR LF";
    // That is 62 full lines, 62 CR LF pairs, and a last line of two 3-character entries.
    EXPECT_EQ(text.size(), 62u * 24 + 62 * 2 + 6);
}

TEST(HexView, Cases) {
    // A per-line count of 0 puts all bytes on one line. A negative count, or null data, yields
    // empty text.
    const uint8_t bytes[] = {0x00, 0xFF, 0xA5, 0x0F, 0x10};
    const struct {
        int count;
        int perLine;
        const char* text;
    } cases[] = {
        {0, 8, ""},
        {1, 8, "00 "},
        {2, 1, "00 \r\nFF "},
        {5, 2, "00 FF \r\nA5 0F \r\n10 "},
        {4, 2, "00 FF \r\nA5 0F "},
        {3, 0, "00 FF A5 "},
        {-1, 8, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatHexView(bytes, c.count, c.perLine), c.text) << c.count << " " << c.perLine;
    }
    EXPECT_EQ(FormatHexView(nullptr, 4, 8), "");
}

TEST(NaturalOrder, Cases) {
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"2.fpt", "10.fpt", true},   {"10.fpt", "2.fpt", false},
        {"a2.fpt", "a10.fpt", true}, {"A.fpt", "b.fpt", true},
        {"b.fpt", "A.fpt", false},   {"x9y2.fpt", "x9y10.fpt", true},
        {"007.fpt", "8.fpt", true},  {"1.fpt", "1.fpt", false},
        {"01.fpt", "1.fpt", true},   {"1.fpt", "01.fpt", false},
        {"a.fpt", "ab.fpt", true},   {"99999999999999999999.fpt", "100000000000000000000.fpt", true},
        {"A.fpt", "a.fpt", true},    {"a.fpt", "A.fpt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

TEST(TemplateFolder, ListsTemplateFilesInNaturalOrder) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // The ".fpt" ending matches in any case, and ".fpt" alone counts. "fpt" and "x.fpt.bak" do
    // not.
    for (const char* name : {"10.fpt", "2.fpt", "b.FPT", "a.Fpt", "notes.txt", "fpt", "x.fpt.bak", ".fpt"}) {
        folder.File(name, 4);
    }
    ASSERT_EQ(::mkdir((folder.Path() + "/3.fpt").c_str(), 0700), 0) << "a folder is not a template file";
    // A link to a file is listed like the file. A dangling link, like the folder named 3.fpt, is
    // left out.
    ASSERT_EQ(::symlink((folder.Path() + "/2.fpt").c_str(), (folder.Path() + "/4.fpt").c_str()), 0);
    ASSERT_EQ(::symlink((folder.Path() + "/gone").c_str(), (folder.Path() + "/5.fpt").c_str()), 0);

    std::vector<std::string> names;
    for (const std::string& path : ListTemplateFiles(folder.Path())) {
        ASSERT_EQ(path.rfind(folder.Path() + "/", 0), 0u) << path;
        names.push_back(path.substr(folder.Path().size() + 1));
    }
    EXPECT_EQ(names, (std::vector<std::string>{".fpt", "2.fpt", "4.fpt", "10.fpt", "a.Fpt", "b.FPT"}));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ListTemplateFiles(folder.Path() + "/missing").empty());
}

TEST(TemplateFile, ReadsTheHeadOnly) {
    ScratchFolder folder;
    const struct {
        size_t size;
        int read;
    } cases[] = {{0, 0},
                 {100, 100},
                 {TEMPLATE_SIZE, TEMPLATE_SIZE},
                 {TEMPLATE_SIZE + 1, TEMPLATE_SIZE},
                 {4096, TEMPLATE_SIZE}};
    for (const auto& c : cases) {
        const std::string path = folder.File("t" + std::to_string(c.size), c.size, 0x77);
        // The buffer is 16 bytes longer than the request and prefilled with 0x11, so any byte
        // written past the returned count, or left unwritten before it, is caught.
        std::vector<uint8_t> buffer(TEMPLATE_SIZE + 16, 0x11);
        // The count returned is the file size capped at the size asked for: 0 for an empty file,
        // and TEMPLATE_SIZE for anything longer.
        EXPECT_EQ(ReadFileHead(path, buffer.data(), TEMPLATE_SIZE), c.read) << c.size;
        for (size_t i = 0; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], i < static_cast<size_t>(c.read) ? 0x77 : 0x11) << c.size << " at " << i;
        }
    }
    uint8_t buffer[TEMPLATE_SIZE];
    // A missing path and a folder both return -1.
    EXPECT_EQ(ReadFileHead(folder.Path() + "/missing", buffer, TEMPLATE_SIZE), -1);
    EXPECT_EQ(ReadFileHead(folder.Path(), buffer, TEMPLATE_SIZE), -1) << "a folder";
    const std::string pipe = folder.Path() + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(ReadFileHead(pipe, buffer, TEMPLATE_SIZE), 0) << "a pipe without writer answers at once";
}

TEST(TemplateFile, WritesTheWholeFile) {
    ScratchFolder folder;
    // An older 4096-byte file sits in place first. Asking to read one byte more than TEMPLATE_SIZE
    // then shows that the write shortened the file.
    const std::string path = folder.File("old.fpt", 4096, 0x33);
    const std::vector<uint8_t> bytes = Counting(TEMPLATE_SIZE);
    ASSERT_TRUE(WriteWholeFile(path, bytes.data(), TEMPLATE_SIZE));
    std::vector<uint8_t> back(TEMPLATE_SIZE + 1);
    EXPECT_EQ(ReadFileHead(path, back.data(), TEMPLATE_SIZE + 1), TEMPLATE_SIZE)
        << "an older, longer file is cut";
    back.resize(TEMPLATE_SIZE);
    EXPECT_EQ(back, bytes);
    EXPECT_FALSE(WriteWholeFile(folder.Path() + "/no/such/folder.fpt", bytes.data(), TEMPLATE_SIZE));
    EXPECT_FALSE(WriteWholeFile(folder.Path(), bytes.data(), TEMPLATE_SIZE)) << "a folder";
    // Writes to /dev/full fail for lack of space. The check runs only where that device is
    // writable, and it requires a failed write to return false.
    if (::access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(WriteWholeFile("/dev/full", bytes.data(), TEMPLATE_SIZE)) << "a full disk is no success";
    }
}

}  // namespace
