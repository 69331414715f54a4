// SHA-256 against the standard's vectors, given whole and in pieces, and of files.
#include "station/Sha256.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "store/ScratchFolder.h"
#include "support/FileKinds.h"

namespace {

// Views a string's bytes as unsigned bytes without copying them.
const uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// The empty message, two short ones and a million 'a' bytes, each paired with its hex digest.
const struct {
    std::string message;
    const char* digest;
} kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, StandardVectors) {
    for (const auto& vector : kVectors) {
        EXPECT_EQ(Sha256Hex(Bytes(vector.message), vector.message.size()), vector.digest)
            << vector.message.size() << " bytes";
    }
}

// Pieces of every size around a block's 64 bytes give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    // The million-byte message is fed in pieces of sizes from one byte up. 55 and 56 sit where a
    // block can no longer hold the padding and the 8-byte length, and 63 to 65 sit around a whole
    // block.
    const std::string& message = kVectors[3].message;
    for (size_t piece :
         {size_t{1}, size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}}) {
        Sha256 sha;
        for (size_t at = 0; at < message.size(); at += piece) {
            // The last piece is cut to what is left; for example 1000000 = 15384 × 65 + 40 leaves
            // 40 bytes.
            sha.Update(Bytes(message) + at, std::min(piece, message.size() - at));
        }
        std::string hex;
        // Finish returns the digest's bytes; each becomes two lower-case hex digits, high nibble
        // first, so 0x3c gives "3c".
        for (uint8_t byte : sha.Finish()) {
            static const char kDigits[] = "0123456789abcdef";
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        EXPECT_EQ(hex, kVectors[3].digest) << "pieces of " << piece;
    }
}

TEST(Sha256, OfAFileIsThatOfItsBytes) {
    ScratchFolder folder;
    // Around the pieces a file is read in.
    for (size_t size : {size_t{0}, size_t{3}, size_t{65536}, size_t{65537}, size_t{300000}}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            // Byte values depend on both the position and the size, so the files differ in content
            // and not only in length.
            bytes[i] = static_cast<char>(i * 13 + size);
        }
        const std::string path = folder.Path("file" + std::to_string(size));
        std::ofstream(path, std::ios::binary) << bytes;
        // Preset so the test sees a successful call clear it to empty.
        std::string error = "left over";
        EXPECT_EQ(Sha256OfFile(path, &error), Sha256Hex(Bytes(bytes), bytes.size())) << size;
        EXPECT_EQ(error, "") << size;
    }
}

// Nothing but a regular file within the limit is read, and nothing waits on a pipe.
TEST(Sha256, OfAFileRefusesAnythingElse) {
    ScratchFolder folder;
    const std::string pipe = folder.Path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // One byte over the limit of 1000 that every call below passes.
    const std::string longer = folder.File("longer", 1001);
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {pipe, "is not a regular file"},
        {folder.Path(), "is not a regular file"},
        {folder.Path("missing"), "No such file"},
        {longer, "is longer than 1000 bytes"},
    };
    for (const auto& c : cases) {
        // Preset to a value so that a call returning nothing is seen to have replaced it.
        std::optional<std::string> digest = std::string("unset");
        std::string error;
        EXPECT_TRUE(filekinds::ReturnsWithoutWaitingOn(pipe, [&] {
            digest = Sha256OfFile(c.path, &error, 1000);
        })) << c.path;
        EXPECT_FALSE(digest) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The error names both the reason and the path.
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
    // A file of exactly the limit is read, with no place given for an error.
    EXPECT_TRUE(Sha256OfFile(folder.File("exact", 1000), nullptr, 1000)) << "the limit itself is allowed";
}

}  // namespace
