/*
 * Tests CBmpFile::Load, which reads a BMP into 3-byte RGB pixels with the top row first, refuses
 * images above a pixel limit, and reports through m_szStatus and m_nBytesRead. The kCases table
 * builds files with MakeBmp; each case either reads with an expected colour for every pixel or is
 * refused with an exact status, and ReadsOrRefuses writes each one to a TempFolder and loads it by
 * path. Further tests compare ImageMagick files with raw RGB dumps, refuse paths that are not
 * regular files, seek to a far pixel offset in a sparse file, and use the FILE* overload with
 * memory streams and a pipe.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "BmpBuilder.h"
#include "imaging/BmpFile.h"
#include "support/FileKinds.h"

namespace {

// 90000 is 300 × 300: AsManyPixelsAsTheCallerHolds fills the limit exactly, and 301 × 300 = 90300
// is refused.
constexpr size_t kMaxPixels = 90000;

// Copies one 8-bit grey level into red, green and blue: 17 gives 0x111111.
uint32_t Grey(uint32_t value) {
    return value * 0x010101u;
}

// status "OK" means the file must read. Any other text is the exact status expected, and the size
// and colour fields are then unused.
struct ReaderCase {
    const char* name;
    std::function<Bytes()> file;
    const char* status;
    // On success: the size and the colour (0xRRGGBB) of pixel (x, y), y counted from the top.
    int width;
    int height;
    std::function<uint32_t(int x, int y)> colour;
};

// An empty pixel function keeps MakeBmp's default of x + y.
BmpLayout Layout(int32_t width, int32_t height, uint16_t bits, std::function<uint32_t(int, int)> pixel = {}) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bits = bits;
    if (pixel) {
        layout.pixel = std::move(pixel);
    }
    return layout;
}

Bytes Cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Replaces the width and height fields of a file.
Bytes WithSize(Bytes bytes, uint32_t width, uint32_t height) {
    Put(bytes, 18, width, 4);
    Put(bytes, 22, height, 4);
    return bytes;
}

// For the 5 × 3 image the largest values are 160 red, 120 green and 60 blue, so no channel
// overflows into its neighbour.
uint32_t Colour24(int x, int y) {
    return static_cast<uint32_t>(x * 40) << 16 | static_cast<uint32_t>(y * 60) << 8 |
           static_cast<uint32_t>((x + y) * 10);
}

ReaderCase Reads(const char* name, std::function<Bytes()> file, int width, int height,
                 std::function<uint32_t(int, int)> colour) {
    return ReaderCase{name, std::move(file), "OK", width, height, std::move(colour)};
}

ReaderCase Refuses(const char* name, std::function<Bytes()> file, const char* status) {
    return ReaderCase{name, std::move(file), status, 0, 0, {}};
}

// MakeBmp makes palette entry i a grey of i * 255 / (2^bits − 1), so at 4 bits entry i is grey i *
// 17, at 1 bit the entries are 0 and 255, and at 8 bits entry i is grey i. The 300 × 300 case
// writes indexes x + y, and only the low eight bits survive, hence (x + y) & 0xFF.
const ReaderCase kCases[] = {
    Reads(
        "FourBitsSixteenGreys",
        [] { return MakeBmp(Layout(5, 3, 4, [](int x, int y) { return (x + 5 * y) % 16; })); }, 5, 3,
        [](int x, int y) { return Grey(((x + 5 * y) % 16) * 17); }),
    Reads(
        "OneBitNineWide", [] { return MakeBmp(Layout(9, 2, 1, [](int x, int y) { return (x + y) % 2; })); },
        9, 2, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; }),
    Reads(
        "EightBitGreys", [] { return MakeBmp(Layout(7, 3, 8, [](int x, int y) { return x * 30 + y; })); }, 7,
        3, [](int x, int y) { return Grey(x * 30 + y); }),
    Reads(
        "TrueColourPaddedRows", [] { return MakeBmp(Layout(5, 3, 24, Colour24)); }, 5, 3, Colour24),
    Reads(
        "IndexPastTheColoursUsedIsBlack",
        [] {
            // Only three palette entries exist, so indexes 3, 4 and 255 lie past the colours used
            // and read as black, while indexes 0 to 2 read as greys 0 to 2.
            BmpLayout l = Layout(6, 1, 8, [](int x, int) { return x == 5 ? 255 : x; });
            l.coloursUsed = 3;
            l.paletteEntries = 3;
            return MakeBmp(l);
        },
        6, 1, [](int x, int) { return x < 3 ? Grey(x) : 0u; }),
    Reads(
        "MoreColoursUsedThanTheDepthHas",
        [] {
            // 300 entries are more than the 256 an 8-bit depth allows. The rows follow all 1200
            // palette bytes, and the reader still reads them.
            BmpLayout l = Layout(6, 2, 8, [](int x, int y) { return x * 50 + y; });
            l.coloursUsed = 300;
            l.paletteEntries = 300;
            return MakeBmp(l);
        },
        6, 2, [](int x, int y) { return Grey(x * 50 + y); }),
    Reads(
        "GapBeforeThePixels",
        [] {
            BmpLayout l = Layout(3, 2, 4, [](int x, int) { return x; });
            // 14 + 40 + 64 + 10 = 128: a 10-byte gap after the 16-entry, 64-byte palette of a
            // 4-bit file.
            l.pixelOffset = 14 + 40 + 64 + 10;
            return MakeBmp(l);
        },
        3, 2, [](int x, int) { return Grey(x * 17); }),
    Reads(
        "VersionFiveHeader",
        [] {
            BmpLayout l = Layout(3, 2, 8, [](int x, int y) { return x + 10 * y; });
            // The 124-byte header moves the palette to 138, and the rows follow it.
            l.headerSize = 124;
            return MakeBmp(l);
        },
        3, 2, [](int x, int y) { return Grey(x + 10 * y); }),
    Reads(
        "AsManyPixelsAsTheCallerHolds", [] { return MakeBmp(Layout(300, 300, 8)); }, 300, 300,
        [](int x, int y) { return Grey((x + y) & 0xFF); }),

    Refuses(
        "RunLengthCompressed",
        [] {
            BmpLayout l = Layout(4, 2, 8);
            // Compression 1 is run-length encoding at 8 bits, which the reader refuses.
            l.compression = 1;
            return MakeBmp(l);
        },
        "This is a compressed file."),
    Refuses(
        "SixteenBits", [] { return MakeBmp(Layout(4, 2, 16)); }, "Unsupported bits per pixel"),
    Refuses(
        "ThirtyTwoBits", [] { return MakeBmp(Layout(4, 2, 32)); }, "Unsupported bits per pixel"),
    Refuses(
        "TwoBits", [] { return MakeBmp(Layout(4, 2, 2)); }, "Unsupported bits per pixel"),
    Refuses(
        "ZeroBits", [] { return MakeBmp(Layout(4, 2, 0)); }, "Unsupported bits per pixel"),
    Refuses(
        "ZeroWidth", [] { return MakeBmp(Layout(0, 2, 8)); }, "Invalid image size"),
    Refuses(
        "ZeroHeight", [] { return MakeBmp(Layout(4, 0, 8)); }, "Invalid image size"),
    Refuses(
        "NegativeWidth", [] { return MakeBmp(Layout(-5, 2, 8)); }, "Invalid image size"),
    Refuses(
        "TopDownRows", [] { return MakeBmp(Layout(4, -2, 8)); }, "Invalid image size"),
    Refuses(
        "MorePixelsThanTheCallerHolds", [] { return MakeBmp(Layout(301, 300, 8)); }, "Image is too large"),
    Refuses(
        "HugeSize", [] { return WithSize(MakeBmp(Layout(1, 1, 8)), 0x7FFFFFFF, 0x7FFFFFFF); },
        "Image is too large"),
    Refuses(
        "SizeWhosePixelCountWraps", [] { return WithSize(MakeBmp(Layout(1, 1, 8)), 0x10000, 0x10000); },
        "Image is too large"),
    Refuses(
        "PixelOffsetInsideThePalette",
        [] {
            BmpLayout l = Layout(4, 2, 8);
            // The 8-bit palette runs from 54 to 1078, so an offset of 154 falls inside it.
            l.pixelOffset = 14 + 40 + 100;
            return MakeBmp(l);
        },
        "Corrupt palette"),
    Refuses(
        "ShortHeaderSize",
        [] {
            BmpLayout l = Layout(4, 2, 8);
            // 20 bytes are fewer than the 40 the info header needs.
            l.headerSize = 20;
            return MakeBmp(l);
        },
        "Not a valid BMP File"),
    Refuses(
        "NoSignature", [] { return Bytes{'M', 'B', 0, 0, 0, 0}; }, "Not a valid BMP File"),
    Refuses(
        "Empty", [] { return Bytes(); }, "Not a valid BMP File"),
    Refuses(
        "OneByte", [] { return Bytes{'B'}; }, "Not a valid BMP File"),
    Refuses(
        "CutInTheFileHeader", [] { return Cut(MakeBmp(Layout(4, 2, 8)), 10); }, "Read Error!"),
    Refuses(
        "CutInTheInfoHeader", [] { return Cut(MakeBmp(Layout(4, 2, 8)), 40); }, "Read Error!"),
    Refuses(
        "CutInTheLongerHeader",
        [] {
            BmpLayout l = Layout(4, 2, 8);
            // The longer header ends at 138, so a cut at 100 falls inside it.
            l.headerSize = 124;
            return Cut(MakeBmp(l), 100);
        },
        "Read Error!"),
    Refuses(
        "CutInThePalette", [] { return Cut(MakeBmp(Layout(4, 2, 8)), 54 + 10); }, "Read Error!"),
    Refuses(
        "CutBeforeThePixelOffset",
        [] {
            BmpLayout l = Layout(4, 2, 4);
            // The 4-bit palette ends at 118, the pixel offset is 158, and the file is cut at 138,
            // inside the gap.
            l.pixelOffset = 14 + 40 + 64 + 40;
            return Cut(MakeBmp(l), 14 + 40 + 64 + 20);
        },
        "Read Error!"),
    Refuses(
        "CutInIndexedRows", [] { return Cut(MakeBmp(Layout(4, 2, 8)), 1078 + 6); }, "Read Error"),
    Refuses(
        "CutInPaddedTrueColourRows", [] { return Cut(MakeBmp(Layout(5, 3, 24, Colour24)), 54 + 16 * 2 + 7); },
        "Read Error!"),
    // Rows of 4 pixels need no padding: a file cut where a 4-byte group ends reads, and the pixels it lacks,
    // a partly read one too, stay black.
    Reads(
        "CutInUnpaddedTrueColourRows",
        [] { return Cut(MakeBmp(Layout(4, 3, 24, Colour24)), 54 + 12 * 2 + 4); }, 4, 3,
        [](int x, int y) { return y == 0 && x >= 1 ? 0u : Colour24(x, y); }),
};

// Each parameterised case gets its own folder, which is removed when the case ends.
class BmpReader : public testing::TestWithParam<ReaderCase> {
protected:
    TempFolder m_folder;
};

TEST_P(BmpReader, ReadsOrRefuses) {
    const ReaderCase& c = GetParam();
    const Bytes bytes = c.file();
    const std::string path = m_folder.Write("case.bmp", bytes);
    CBmpFile reader;
    // Starting at −1 shows that a successful load sets both sizes.
    int width = -1;
    int height = -1;
    const std::unique_ptr<uint8_t[]> pixels = reader.Load(path.c_str(), width, height, kMaxPixels);
    const std::string expected = c.status;
    EXPECT_EQ(std::string(reader.m_szStatus), expected);
    if (expected != "OK") {
        EXPECT_EQ(pixels, nullptr);
        return;
    }
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    // The byte count must equal the file size even for a file cut short. In
    // CutInUnpaddedTrueColourRows, 54 + 24 + 4 bytes hold rows y = 2 and y = 1, which are stored
    // bottom-up, plus 4 bytes of row 0: one full pixel and one byte of the next.
    EXPECT_EQ(reader.m_nBytesRead, bytes.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels are row-major with the top row first, three bytes each in the order R, G, B.
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
            ASSERT_EQ(rgb, c.colour(x, y)) << "pixel " << x << "," << y;
        }
    }
}

// Each case's name becomes the test name, so names must be letters and digits only.
INSTANTIATE_TEST_SUITE_P(Cases, BmpReader, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// Files that ImageMagick wrote in each depth and with each of its header kinds read as ImageMagick
// itself reads them.
class ImageMagickFile : public testing::TestWithParam<const char*> {};

TEST_P(ImageMagickFile, ReadsAsImageMagickDoes) {
    const std::string name = GetParam();
    const Bytes file = ReadAll(DataPath(name + ".bmp"));
    const Bytes expected = ReadAll(DataPath(name + ".rgb"));
    ASSERT_FALSE(file.empty());
    // The .rgb dump holds 13 × 7 pixels of 3 bytes each, in the same layout as Load returns.
    ASSERT_EQ(expected.size(), 13u * 7 * 3);
    CBmpFile reader;
    int width = 0;
    int height = 0;
    const std::unique_ptr<uint8_t[]> pixels =
        reader.Load(DataPath(name + ".bmp").c_str(), width, height, kMaxPixels);
    ASSERT_STREQ(reader.m_szStatus, "OK");
    ASSERT_EQ(width, 13);
    ASSERT_EQ(height, 7);
    EXPECT_EQ(Bytes(pixels.get(), pixels.get() + expected.size()), expected);
    EXPECT_EQ(reader.m_nBytesRead, file.size());
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageMagickFile,
                         testing::Values("im-1bit", "im-4bit", "im-8bit", "im-24bit", "im3-1bit", "im3-4bit",
                                         "im3-8bit", "im3-24bit", "im2-1bit", "im2-4bit", "im2-8bit",
                                         "im2-24bit"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Parameter names may hold only letters, digits and underscores, so
                             // '-' becomes '_'.
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(BmpReaderFiles, ImageMagickRunLengthFileIsCompressed) {
    CBmpFile reader;
    int width = 0;
    int height = 0;
    EXPECT_EQ(reader.Load(DataPath("im3-rle8.bmp").c_str(), width, height, kMaxPixels), nullptr);
    EXPECT_STREQ(reader.m_szStatus, "This is a compressed file.");
}

// The status is cut to 255 characters, so a 300-character path shows only partly. The sizes are
// reset to 0 on failure even though they start at 7.
TEST(BmpReaderFiles, MissingFileNamesThePathWithinTheStatusLength) {
    for (const std::string& path :
         {std::string("/nonexistent/finger.bmp"), "/nonexistent/" + std::string(300, 'a')}) {
        CBmpFile reader;
        int width = 7;
        int height = 7;
        EXPECT_EQ(reader.Load(path.c_str(), width, height, kMaxPixels), nullptr);
        EXPECT_EQ(std::string(reader.m_szStatus), ("Can't open file for reading :\n" + path).substr(0, 255));
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
}

// After a failed load, the same object must give an OK status and a byte count for the second file
// alone.
TEST(BmpReaderFiles, TheSameReaderReadsAgainFromAFreshStart) {
    TempFolder folder;
    CBmpFile reader;
    int width = 0;
    int height = 0;
    const std::string bad = folder.Write("bad.bmp", Bytes{'X', 'Y'});
    EXPECT_EQ(reader.Load(bad.c_str(), width, height, kMaxPixels), nullptr);
    const Bytes good = MakeBmp(Layout(4, 2, 8));
    const std::string path = folder.Write("good.bmp", good);
    EXPECT_NE(reader.Load(path.c_str(), width, height, kMaxPixels), nullptr);
    EXPECT_STREQ(reader.m_szStatus, "OK");
    EXPECT_EQ(reader.m_nBytesRead, good.size());
}

// A pipe, a folder or a device in the file's place cannot be opened for reading, and the reader says so at
// once instead of waiting for a writer that never comes.
TEST(BmpReaderFiles, OnlyARegularFileIsOpenedAndAnythingElseIsRefusedAtOnce) {
    TempFolder folder;
    const std::string pipe = folder.Path("pipe.bmp");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // folder.Path("") is the folder itself. /dev/zero would supply zeros without end if it were
    // read.
    for (const std::string& path :
         {pipe, folder.Path(""), std::string("/dev/null"), std::string("/dev/zero")}) {
        CBmpFile reader;
        int width = 7;
        int height = 7;
        std::unique_ptr<uint8_t[]> pixels;
        EXPECT_TRUE(filekinds::ReturnsWithoutWaitingOn(pipe, [&] {
            pixels = reader.Load(path.c_str(), width, height, kMaxPixels);
        })) << path;
        EXPECT_EQ(pixels, nullptr) << path;
        // Every kind gets the plain open-failure status with the path, with nothing read first.
        EXPECT_EQ(std::string(reader.m_szStatus), "Can't open file for reading :\n" + path);
        EXPECT_EQ(width, 0);
    }
}

// A pixel offset near 4 GiB in a sparse file is reached by seeking, not by reading the gap; an offset past
// the end of the file is a short read, found without reading up to it either.
TEST(BmpReaderFiles, FarPixelOffsetIsSeekedAndOnePastTheEndIsAShortRead) {
    // 0xFFFFF000 lies just under 4 GiB. The header keeps the normal 4 × 2 8-bit file's first 1078
    // bytes, with only the offset field changed.
    constexpr uint32_t kFarOffset = 0xFFFFF000u;
    const Bytes normal = MakeBmp(Layout(4, 2, 8, [](int x, int y) { return x * 10 + y; }));
    const size_t normalOffset = 14 + 40 + 1024;
    Bytes header(normal.begin(), normal.begin() + normalOffset);
    Put(header, 10, kFarOffset, 4);
    const Bytes rows(normal.begin() + normalOffset, normal.end());
    const struct {
        const char* name;
        off_t size;     // the file is cut or stretched to this size after the header
        bool withRows;  // the rows written at the far offset
        const char* status;
    } cases[] = {
        {"rows at the far offset", kFarOffset, true, "OK"},
        {"ends one byte before the offset", kFarOffset - 1, false, "Read Error!"},
        {"a small file", 4096, false, "Read Error!"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.Write("far.bmp", header);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // ftruncate stretches the file to the offset without writing the gap, leaving a sparse
        // file.
        ASSERT_EQ(::ftruncate(fd, c.size), 0) << c.name;
        if (c.withRows) {
            ASSERT_EQ(::pwrite(fd, rows.data(), rows.size(), c.size), static_cast<ssize_t>(rows.size()));
        }
        ::close(fd);
        CBmpFile reader;
        int width = 0;
        int height = 0;
        const uint64_t before = filekinds::BytesReadByThisProcess();
        const std::unique_ptr<uint8_t[]> pixels = reader.Load(path.c_str(), width, height, kMaxPixels);
        // Fewer than 1 MiB read shows that the gap of almost 4 GiB was seeked over and not read.
        EXPECT_LT(filekinds::BytesReadByThisProcess() - before, uint64_t{1} << 20) << c.name;
        EXPECT_STREQ(reader.m_szStatus, c.status) << c.name;
        if (c.withRows) {
            ASSERT_NE(pixels, nullptr);
            // The count includes the skipped gap: the offset plus the bytes of the rows.
            EXPECT_EQ(reader.m_nBytesRead, uint64_t{kFarOffset} + rows.size());
            // Pixel (3, 1) has index 3 * 10 + 1 = 31, which is grey 31, so its red byte at (1 * 4
            // + 3) * 3 is 31.
            EXPECT_EQ(pixels[(1 * 4 + 3) * 3], 31) << "pixel 3,1";
        }
    }
}

// The stream overload: a stream that can seek skips, one that cannot reads through the gap.
TEST(BmpReaderStreams, GapsAreSkippedInStreamsOfEitherKind) {
    BmpLayout gap = Layout(3, 2, 4, [](int x, int) { return x; });
    // A 3000-byte gap after the 4-bit palette.
    gap.pixelOffset = 14 + 40 + 64 + 3000;
    const Bytes withGap = MakeBmp(gap);
    Bytes farOffset = MakeBmp(Layout(4, 2, 8));
    // The pixel offset points far past the end of this small file.
    Put(farOffset, 10, 0xFFFFFFF0u, 4);
    Bytes farHeader = MakeBmp(Layout(4, 2, 8));
    // The header size field is so large that the palette would start past the end.
    Put(farHeader, 14, 0xFFFFFF00u, 4);
    const struct {
        const char* name;
        Bytes bytes;
        const char* status;
    } cases[] = {
        {"gap before the pixels", withGap, "OK"},
        {"pixel offset past the end", farOffset, "Read Error!"},
        {"header size past the end", farHeader, "Read Error!"},
    };
    for (const auto& c : cases) {
        // fmemopen works on the buffer in place and needs non-const data, so each case gets a
        // copy.
        Bytes memory = c.bytes;
        FILE* seekable = ::fmemopen(memory.data(), memory.size(), "rb");
        ASSERT_NE(seekable, nullptr);
        CBmpFile reader;
        int width = 0;
        int height = 0;
        const bool read = reader.Load(seekable, width, height, kMaxPixels) != nullptr;
        std::fclose(seekable);
        EXPECT_STREQ(reader.m_szStatus, c.status) << c.name;
        EXPECT_EQ(read, std::string(c.status) == "OK") << c.name;
    }

    // A pipe: what a writer sends arrives in order, and the gap is read through.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Writing from a thread lets the load read while data arrives. Closing the write end gives the
    // reader its end of file.
    std::thread writer([&] {
        [[maybe_unused]] const ssize_t sent = ::write(ends[1], withGap.data(), withGap.size());
        ::close(ends[1]);
    });
    FILE* stream = ::fdopen(ends[0], "rb");
    ASSERT_NE(stream, nullptr);
    CBmpFile reader;
    int width = 0;
    int height = 0;
    const std::unique_ptr<uint8_t[]> pixels = reader.Load(stream, width, height, kMaxPixels);
    std::fclose(stream);
    writer.join();
    EXPECT_STREQ(reader.m_szStatus, "OK");
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(reader.m_nBytesRead, withGap.size());
    // Pixel (2, 0) has 4-bit index 2, which is grey 34, and its red byte sits at index 6.
    EXPECT_EQ(pixels[2 * 3], 2 * 17) << "pixel 2,0";
}

}  // namespace
