// Reading and writing files of any kind: regular files only, never a wait, never a half-written file.
#include "platform/RegularFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/FileKinds.h"

using namespace filekinds;

namespace {

// Each test gets a fresh folder from mkdtemp, removed whole in TearDown; Write makes a file with
// the given bytes and Fifo a named pipe in it.
class RegularFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "whorlix-file-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the string in place, through the writable data() buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    std::string Fifo(const std::string& name) const {
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_EQ(::mkfifo(Path(name).c_str(), 0600), 0);
        return Path(name);
    }

    std::string m_folder;
};

TEST_F(RegularFile, ReadsARegularFileOrALinkToOne) {
    const std::string path = Write("data", "0123456789");
    ASSERT_EQ(::symlink(path.c_str(), Path("link").c_str()), 0);
    // The file and a symbolic link to it must behave alike: size 10, a read of 4, then 6 up to the
    // end, then 0 at the end.
    for (const std::string& name : {path, Path("link")}) {
        uint64_t size = 0;
        const FileDescriptor file = OpenRegularFileForReading(name.c_str(), &size);
        ASSERT_TRUE(file.IsOpen()) << name;
        EXPECT_EQ(size, 10u);
        char buffer[16] = {};
        EXPECT_EQ(ReadUpTo(file.Get(), buffer, 4), 4);
        EXPECT_EQ(ReadUpTo(file.Get(), buffer + 4, sizeof(buffer) - 4), 6) << "up to the end";
        EXPECT_EQ(std::string(buffer), "0123456789");
        EXPECT_EQ(ReadUpTo(file.Get(), buffer, sizeof(buffer)), 0);
        // The descriptor is opened close-on-exec, so a program started through exec does not
        // inherit it.
        EXPECT_EQ(::fcntl(file.Get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    }
}

// Each refused at once, with the reason in errno.
TEST_F(RegularFile, RefusesEveryOtherKindForReadingAtOnce) {
    const std::string fifo = Fifo("pipe");
    ASSERT_EQ(::symlink(fifo.c_str(), Path("link-to-pipe").c_str()), 0);
    // A FIFO, directly or through a link, and the /dev/null character device give EINVAL; a folder
    // gives EISDIR; a missing name, a name under a missing folder and the empty path give ENOENT.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {fifo, EINVAL},     {Path("link-to-pipe"), EINVAL}, {"/dev/null", EINVAL},
        {m_folder, EISDIR}, {Path("missing"), ENOENT},      {Path("missing/inner"), ENOENT},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        bool opened = true;
        int error = 0;
        EXPECT_TRUE(ReturnsWithoutWaitingOn(fifo, [&] {
            const FileDescriptor file = OpenRegularFileForReading(c.path.c_str());
            opened = file.IsOpen();
            // errno is read inside the lambda right after the open, before anything else can
            // change it.
            error = errno;
        })) << c.path;
        EXPECT_FALSE(opened) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST_F(RegularFile, WritesANewFileWithTheUsualMode) {
    const std::string bytes(70000, 'n');
    const std::string path = Path("new.bin");
    ASSERT_TRUE(WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()));
    EXPECT_EQ(ContentOf(path), bytes);
    // A new file gets 0666 less the umask, the mode an ordinary create would give.
    EXPECT_EQ(ModeOf(path), 0666 & ~CurrentUmask());
    EXPECT_EQ(NamesIn(m_folder), std::vector<std::string>{"new.bin"}) << "no temporary file is left";
    // Writing zero bytes replaces the 70000 with an empty file.
    ASSERT_TRUE(WriteFileAtomically(path.c_str(), "", 0));
    EXPECT_EQ(ContentOf(path), "") << "an empty file too";
}

TEST_F(RegularFile, ReplacesAFileWholeKeepingItsMode) {
    const std::string path = Write("old.bin", std::string(5000, 'o'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Three bytes replace 5000, so the result must be exactly new with nothing of the old tail,
    // and the 0640 set above is kept.
    ASSERT_TRUE(WriteFileAtomically(path.c_str(), "new", 3));
    EXPECT_EQ(ContentOf(path), "new") << "a longer file is not left with its tail";
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(NamesIn(m_folder), std::vector<std::string>{"old.bin"});
}

// A link stays a link, and the file it names gets the bytes, also when that file does not exist yet.
TEST_F(RegularFile, WritesThroughLinks) {
    ASSERT_EQ(::mkdir(Path("inner").c_str(), 0700), 0);
    const std::string target = Write("inner/target", "old");
    ASSERT_EQ(::symlink("inner/target", Path("relative").c_str()), 0);
    ASSERT_EQ(::symlink(Path("relative").c_str(), Path("chain").c_str()), 0);
    ASSERT_EQ(::symlink("inner/absent", Path("dangling").c_str()), 0);
    // chain leads to relative, which names inner/target relative to the link's own folder, so the
    // bytes land in inner/target.
    ASSERT_TRUE(WriteFileAtomically(Path("chain").c_str(), "through", 7));
    EXPECT_EQ(ContentOf(target), "through");
    // The dangling link's target does not exist yet, and the write creates it.
    ASSERT_TRUE(WriteFileAtomically(Path("dangling").c_str(), "created", 7));
    EXPECT_EQ(ContentOf(Path("inner/absent")), "created");
    for (const char* link : {"relative", "chain", "dangling"}) {
        struct stat info {};
        ASSERT_EQ(::lstat(Path(link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
    }
    ASSERT_EQ(::symlink("loop-b", Path("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", Path("loop-b").c_str()), 0);
    // Two links naming each other fail with ELOOP rather than being followed without end.
    EXPECT_FALSE(WriteFileAtomically(Path("loop-a").c_str(), "x", 1));
    EXPECT_EQ(errno, ELOOP);
}

// Refused before anything is written: the pipe, the device and the folder stay what they were.
TEST_F(RegularFile, RefusesEveryOtherKindForWritingAtOnce) {
    const std::string fifo = Fifo("pipe");
    ASSERT_EQ(::symlink(fifo.c_str(), Path("link-to-pipe").c_str()), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    // A FIFO directly or through a link, a character device, a folder with and without a trailing
    // slash, a name under a missing folder, a new name with a trailing slash and the empty path
    // are all refused.
    const std::string cases[] = {fifo,
                                 Path("link-to-pipe"),
                                 "/dev/null",
                                 Path("folder"),
                                 Path("folder/"),
                                 Path("missing/x"),
                                 Path("new/"),
                                 ""};
    for (const std::string& path : cases) {
        bool written = true;
        EXPECT_TRUE(ReturnsWithoutWaitingOn(fifo, [&] {
            written = WriteFileAtomically(path.c_str(), "bytes", 5);
        })) << path;
        EXPECT_FALSE(written) << path;
    }
    // Afterwards the FIFO is still a FIFO, the folder is still empty and no temporary file remains
    // beside them.
    EXPECT_TRUE(IsFifo(fifo));
    EXPECT_EQ(NamesIn(Path("folder")), std::vector<std::string>{});
    EXPECT_EQ(NamesIn(m_folder), (std::vector<std::string>{"folder", "link-to-pipe", "pipe"}));
}

// A write that fails half-way, as on a full disk, leaves the file that was there and no other.
TEST_F(RegularFile, FailedWriteLeavesTheOldFile) {
    const std::string path = Write("kept.bin", "the old contents");
    const std::string bytes(10000, 'w');
    {
        // While the limit object exists, the 10000-byte writes cannot be completed, so both the
        // replacement and the new file fail.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_FALSE(WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()));
        EXPECT_FALSE(WriteFileAtomically(Path("new.bin").c_str(), bytes.data(), bytes.size()));
    }
    EXPECT_EQ(ContentOf(path), "the old contents");
    // Only the old file remains: new.bin is not created and no temporary is left.
    EXPECT_EQ(NamesIn(m_folder), std::vector<std::string>{"kept.bin"});
}

TEST_F(RegularFile, WriterThatIsNotCommittedLeavesTheOldFile) {
    const std::string path = Write("kept.bin", "old");
    {
        // Begin and Write put the bytes in a second file beside the target; without Commit,
        // destroying the writer removes that file and leaves the target as it was.
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Begin(path.c_str()));
        EXPECT_TRUE(writer.Write("new bytes", 9));
        EXPECT_EQ(NamesIn(m_folder).size(), 2u) << "the new bytes wait beside the file";
    }
    EXPECT_EQ(ContentOf(path), "old");
    EXPECT_EQ(NamesIn(m_folder), std::vector<std::string>{"kept.bin"});
    AtomicFileWriter writer;
    // A writer that was never begun refuses both Write and Commit.
    EXPECT_FALSE(writer.Write("x", 1)) << "not begun";
    EXPECT_FALSE(writer.Commit());
}

}  // namespace
