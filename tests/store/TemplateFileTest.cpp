// Template files on disk and the folders that hold them.
#include "store/TemplateFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "support/FileKinds.h"

using namespace filekinds;

namespace {

// The bytes of one template, as the module sends them.
constexpr int kTemplateSize = 498;

// Bytes 3, 10, 17, ... stepping by 7 and wrapping modulo 256, so neighbouring bytes always differ
// and a copy shifted by one byte fails the comparison.
std::vector<uint8_t> Counting(int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

TEST(TemplateFolder, ListsTemplateFilesInNaturalOrder) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // Only names ending in .fpt, in any case, may be listed: fpt without the dot, notes.txt and
    // x.fpt.bak are not, while .fpt, whose whole name is the suffix, is.
    for (const char* name : {"10.fpt", "2.fpt", "b.FPT", "a.Fpt", "notes.txt", "fpt", "x.fpt.bak", ".fpt"}) {
        folder.File(name, 4);
    }
    // Of the other kinds only 4.fpt, a link to a regular file, may be listed; the folder, the
    // dangling link 5.fpt and the pipe are left out.
    ASSERT_EQ(::mkdir(folder.Path("3.fpt").c_str(), 0700), 0) << "a folder is not a template file";
    ASSERT_EQ(::symlink(folder.Path("2.fpt").c_str(), folder.Path("4.fpt").c_str()), 0);
    ASSERT_EQ(::symlink(folder.Path("gone").c_str(), folder.Path("5.fpt").c_str()), 0);
    ASSERT_EQ(::mkfifo(folder.Path("6.fpt").c_str(), 0600), 0) << "nor is a pipe";

    std::vector<std::string> names;
    for (const std::string& path : ListTemplateFiles(folder.Path())) {
        // rfind from position 0 can only match at the start, so each path must be the folder, a
        // slash, then the name.
        ASSERT_EQ(path.rfind(folder.Path() + "/", 0), 0u) << path;
        names.push_back(path.substr(folder.Path().size() + 1));
    }
    // .fpt comes first because the dot sorts before digits, then 2, 4 and 10 by value, then the
    // letter names regardless of case.
    EXPECT_EQ(names, (std::vector<std::string>{".fpt", "2.fpt", "4.fpt", "10.fpt", "a.Fpt", "b.FPT"}));
    // A missing folder, and a pipe named as the folder, both give an empty list.
    EXPECT_TRUE(ListTemplateFiles(folder.Path("missing")).empty());
    EXPECT_TRUE(ListTemplateFiles(folder.Path("6.fpt")).empty()) << "a pipe is no folder, at once";
}

TEST(TemplateFile, ReadsTheHeadOnly) {
    ScratchFolder folder;
    const struct {
        size_t size;
        int read;
    } cases[] = {{0, 0},
                 {100, 100},
                 {kTemplateSize, kTemplateSize},
                 {kTemplateSize + 1, kTemplateSize},
                 {4096, kTemplateSize}};
    for (const auto& c : cases) {
        const std::string path = folder.File("t" + std::to_string(c.size), c.size, 0x77);
        // The 16 spare bytes, prefilled with 0x11 like the rest, let the loop below catch both a
        // short read and any byte written past the requested count.
        std::vector<uint8_t> buffer(kTemplateSize + 16, 0x11);
        // The result is the file's size capped at the count: 0 for an empty file, 498 for one of
        // 4096 bytes.
        EXPECT_EQ(ReadFileHead(path, buffer.data(), kTemplateSize), c.read) << c.size;
        for (size_t i = 0; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], i < static_cast<size_t>(c.read) ? 0x77 : 0x11) << c.size << " at " << i;
        }
    }
}

// Whatever is not a regular file cannot be opened for reading, and says so at once.
TEST(TemplateFile, ReadRefusesEveryOtherKindAtOnce) {
    ScratchFolder folder;
    const std::string pipe = folder.Path("pipe.fpt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A missing path, a folder, a pipe and the device /dev/null must each give -1; if an open
    // waits for a pipe writer, the watchdog frees it and the check fails.
    for (const std::string& path : {folder.Path("missing"), folder.Path(), pipe, std::string("/dev/null")}) {
        uint8_t buffer[kTemplateSize];
        int read = 0;
        EXPECT_TRUE(ReturnsWithoutWaitingOn(pipe, [&] { read = ReadFileHead(path, buffer, kTemplateSize); }))
            << path;
        EXPECT_EQ(read, -1) << path;
    }
}

TEST(TemplateFile, WritesTheWholeFile) {
    ScratchFolder folder;
    const std::string path = folder.File("old.fpt", 4096, 0x33);
    const std::vector<uint8_t> bytes = Counting(kTemplateSize);
    ASSERT_TRUE(WriteWholeFile(path, bytes.data(), kTemplateSize));
    std::vector<uint8_t> back(kTemplateSize + 1);
    // Asking for one byte more than was written shows that the 4096-byte file was cut to 498.
    EXPECT_EQ(ReadFileHead(path, back.data(), kTemplateSize + 1), kTemplateSize)
        << "an older, longer file is cut";
    back.resize(kTemplateSize);
    EXPECT_EQ(back, bytes);
    const std::string created = folder.Path("new.fpt");
    ASSERT_TRUE(WriteWholeFile(created, bytes.data(), kTemplateSize));
    // A created file gets 0666 less the umask, 0644 under umask 022, and the folder holds no other
    // file.
    EXPECT_EQ(ModeOf(created), 0666 & ~CurrentUmask());
    EXPECT_EQ(NamesIn(folder.Path()), (std::vector<std::string>{"new.fpt", "old.fpt"}));
}

// Saved nowhere is no success: a pipe, a device or a folder in the path's place is refused at once and
// stays what it was.
TEST(TemplateFile, WriteRefusesEveryOtherKindAtOnce) {
    ScratchFolder folder;
    const std::string pipe = folder.Path("pipe.fpt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::vector<uint8_t> bytes = Counting(kTemplateSize);
    for (const std::string& path :
         {pipe, folder.Path(), folder.Path("no/such/folder.fpt"), std::string("/dev/null")}) {
        bool written = true;
        EXPECT_TRUE(ReturnsWithoutWaitingOn(pipe, [&] {
            written = WriteWholeFile(path, bytes.data(), kTemplateSize);
        })) << path;
        EXPECT_FALSE(written) << path;
    }
    // The pipe must still be a pipe, with no file left beside it.
    EXPECT_TRUE(IsFifo(pipe));
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"pipe.fpt"});
}

// A save that fails on the way, as on a full disk, leaves the template file that was there.
TEST(TemplateFile, FailedWriteKeepsTheOldFile) {
    ScratchFolder folder;
    const std::string path = folder.File("kept.fpt", kTemplateSize, 0x44);
    const std::vector<uint8_t> bytes = Counting(kTemplateSize);
    {
        // With the limit at 100 bytes, writing 498 fails partway; the old content and the single
        // name must remain.
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_FALSE(WriteWholeFile(path, bytes.data(), kTemplateSize));
    }
    EXPECT_EQ(ContentOf(path), std::string(kTemplateSize, '\x44'));
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"kept.fpt"});
}

}  // namespace
