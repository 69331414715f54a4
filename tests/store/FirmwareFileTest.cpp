// Firmware image files, read whole for the module.
#include "store/FirmwareFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "ScratchFolder.h"
#include "support/FileKinds.h"

using namespace filekinds;

namespace {

TEST(FirmwareFile, ReadsEveryByteOfAFileOfAnySize) {
    ScratchFolder folder;
    for (size_t size : {size_t{0}, size_t{1}, size_t{1000}, size_t{300 * 1024 + 5}}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(i * 31 + size);
        }
        const std::string path = folder.Path("firmware" + std::to_string(size) + ".bin");
        std::ofstream(path, std::ios::binary) << bytes;
        FirmwareImage image;
        ASSERT_EQ(ReadFirmwareFile(path, image), FirmwareFileStatus::Ok) << size;
        ASSERT_NE(image.bytes, nullptr) << "an empty file still has a buffer";
        ASSERT_EQ(image.length, size);
        EXPECT_EQ(std::memcmp(image.bytes.get(), bytes.data(), size), 0) << size;
    }
}

// Whatever is not a regular file cannot be opened, and says so at once; the image stays as it was.
TEST(FirmwareFile, RefusesEveryOtherKindAtOnce) {
    ScratchFolder folder;
    const std::string pipe = folder.Path("firmware.bin");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path :
         {pipe, folder.Path(), folder.Path("missing.bin"), std::string("/dev/zero")}) {
        FirmwareImage image;
        FirmwareFileStatus status = FirmwareFileStatus::Ok;
        EXPECT_TRUE(ReturnsWithoutWaitingOn(pipe, [&] { status = ReadFirmwareFile(path, image); })) << path;
        EXPECT_EQ(status, FirmwareFileStatus::OpenFailed) << path;
        EXPECT_EQ(image.bytes, nullptr) << path;
        EXPECT_EQ(image.length, 0u) << path;
    }
}

// A sparse file of more than 4 GiB is refused by its size, before anything is read or reserved.
TEST(FirmwareFile, FileLongerThanALengthCanAnnounceIsTooLarge) {
    ScratchFolder folder;
    const std::string path = folder.Path("huge.bin");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 32), 0);
    ::close(fd);
    FirmwareImage image;
    const uint64_t before = BytesReadByThisProcess();
    EXPECT_EQ(ReadFirmwareFile(path, image), FirmwareFileStatus::TooLarge);
    EXPECT_LT(BytesReadByThisProcess() - before, 4096u);
    EXPECT_EQ(image.bytes, nullptr);
}

}  // namespace
