/*
 * Checks SaveGrayBmp and LoadBmpGray against each other and against hand-built files. The save
 * tests check the written 8-bit grey BMP: its header fields, its 256-entry grey palette, row
 * padding, bottom-up row order and file size, and its failures on bad paths, devices, pipes and a
 * write cut short by a file-size limit. The load tests read saved files back and also read files
 * built by MakeBmp, covering colour-to-grey weighting, 4-bit palettes, the extension check and
 * malformed input. Pixels come from a seeded generator, so each run writes the same bytes.
 * SaveGrayBmp reports success as 1, and LoadBmpGray reports it as 0.
 */
#include <gtest/gtest.h>

#include <random>

#include "BmpBuilder.h"
#include "imaging/GrayBmp.h"
#include "support/FileKinds.h"

namespace {

// Pixel limit passed to LoadBmpGray; the largest image used here is 242 × 266 = 64372 pixels,
// which is below it.
constexpr size_t kMaxPixels = 90000;

// Reads a little-endian unsigned field of size bytes by starting at the last byte and shifting
// earlier bytes in below it; bytes 0x42, 0x4D at offset 0 give 0x4D42.
uint32_t Get(const Bytes& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

// Fills width*height bytes from a Mersenne Twister seeded with seed, keeping the low 8 bits of
// each draw, so the same seed always rebuilds the same image for comparison.
Bytes Image(int width, int height, uint32_t seed) {
    Bytes pixels(static_cast<size_t>(width) * height);
    std::mt19937 random(seed);
    for (uint8_t& p : pixels) {
        p = static_cast<uint8_t>(random());
    }
    return pixels;
}

class GrayBmp : public testing::Test {
protected:
    TempFolder m_folder;
};

TEST_F(GrayBmp, HeaderFieldsAndPalette) {
    const std::string path = m_folder.Path("header.bmp");
    const Bytes pixels = Image(3, 2, 1);
    ASSERT_EQ(SaveGrayBmp(path.c_str(), 3, 2, pixels.data()), 1);
    const Bytes file = ReadAll(path);
    // The header and palette take 14 + 40 + 256 * 4 = 1078 bytes, and each 3-byte row is padded to
    // 4, so 2 rows add 8 bytes.
    ASSERT_EQ(file.size(), 1078u + 2 * 4);
    const struct {
        size_t offset;
        int size;
        uint32_t value;
    } fields[] = {{0, 2, 0x4D42}, {2, 4, 1086}, {6, 2, 0},  {8, 2, 0},  {10, 4, 1078}, {14, 4, 40},
                  {18, 4, 3},     {22, 4, 2},   {26, 2, 1}, {28, 2, 8}, {30, 4, 0},    {34, 4, 8},
                  {38, 4, 0},     {42, 4, 0},   {46, 4, 0}, {50, 4, 0}};
    for (const auto& field : fields) {
        EXPECT_EQ(Get(file, field.offset, field.size), field.value) << "offset " << field.offset;
    }
    // Entry i holds blue, green and red all equal to i and a zero fourth byte, which read
    // little-endian is i * 0x010101.
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(Get(file, 54 + 4 * i, 4), i * 0x010101u) << "palette entry " << i;
    }
}

// A width of 202 needs 2 bytes of 0 after each row; the bottom row comes first.
TEST_F(GrayBmp, RowsArePaddedAndStoredBottomRowFirst) {
    const std::string path = m_folder.Path("rows.bmp");
    const Bytes pixels = Image(202, 3, 2);
    ASSERT_EQ(SaveGrayBmp(path.c_str(), 202, 3, pixels.data()), 1);
    const Bytes file = ReadAll(path);
    ASSERT_EQ(file.size(), 1078u + 3 * 204);
    for (int fileRow = 0; fileRow < 3; ++fileRow) {
        const size_t at = 1078 + static_cast<size_t>(fileRow) * 204;
        // File row 0 holds the last image row (2), file row 2 the first (0).
        const size_t imageRow = static_cast<size_t>(2 - fileRow) * 202;
        EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 202),
                  Bytes(pixels.begin() + imageRow, pixels.begin() + imageRow + 202));
        EXPECT_EQ(file[at + 202], 0);
        EXPECT_EQ(file[at + 203], 0);
    }
}

TEST_F(GrayBmp, LargestImageGivesTheFileSizeItShould) {
    const std::string path = m_folder.Path("large.bmp");
    ASSERT_EQ(SaveGrayBmp(path.c_str(), 242, 266, Image(242, 266, 3).data()), 1);
    const Bytes file = ReadAll(path);
    // 242 rounds up to a 244-byte row; 244 * 266 = 64904, plus 1078 gives 65982.
    EXPECT_EQ(file.size(), 65982u);
    EXPECT_EQ(Get(file, 2, 4), 65982u) << "the header says the file's size";
}

TEST_F(GrayBmp, NoImageWritesTheHeaderAlone) {
    const std::string path = m_folder.Path("empty.bmp");
    // A 0 × 0 image with a null pixel pointer still succeeds and writes only the header and
    // palette.
    ASSERT_EQ(SaveGrayBmp(path.c_str(), 0, 0, nullptr), 1);
    const Bytes file = ReadAll(path);
    ASSERT_EQ(file.size(), 1078u);
    EXPECT_EQ(Get(file, 18, 4), 0u);
    EXPECT_EQ(Get(file, 22, 4), 0u);
}

TEST_F(GrayBmp, FailuresToCreateOrWrite) {
    const Bytes pixels = Image(4, 4, 4);
    EXPECT_EQ(SaveGrayBmp(m_folder.Path("missing/x.bmp").c_str(), 4, 4, pixels.data()), 0);
    EXPECT_EQ(SaveGrayBmp(m_folder.Path("").c_str(), 4, 4, pixels.data()), 0) << "a folder";
    EXPECT_EQ(SaveGrayBmp("/dev/full", 4, 4, pixels.data()), 0) << "a device";
    // A device that accepts and discards every write must still give 0.
    EXPECT_EQ(SaveGrayBmp("/dev/null", 4, 4, pixels.data()), 0) << "saved nowhere is no success";
    // A negative width is refused with 0.
    EXPECT_EQ(SaveGrayBmp(m_folder.Path("negative.bmp").c_str(), -1, 4, pixels.data()), 0);
}

// A pipe in the file's place is refused at once, before anything is written, and stays a pipe; the
// largest image would not even fit into the pipe's buffer.
TEST_F(GrayBmp, SaveToAPipeFailsAtOnce) {
    const std::string pipe = m_folder.Path("pipe.bmp");
    // Writers to a named pipe with no reader block on open, so the helper checks that the save
    // returns instead of hanging.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const Bytes pixels = Image(242, 266, 7);
    // Starts at 1 so that the check below passes only if the save ran and returned 0.
    int saved = 1;
    EXPECT_TRUE(filekinds::ReturnsWithoutWaitingOn(
        pipe, [&] { saved = SaveGrayBmp(pipe.c_str(), 242, 266, pixels.data()); }));
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(filekinds::IsFifo(pipe));
}

// A save that fails on the way, as on a full disk, leaves the image file that was there, and nothing else.
TEST_F(GrayBmp, FailedSaveKeepsTheOldFile) {
    const std::string path = m_folder.Path("kept.bmp");
    ASSERT_EQ(SaveGrayBmp(path.c_str(), 4, 4, Image(4, 4, 8).data()), 1);
    const Bytes before = ReadAll(path);
    {
        // The limit holds only inside this block; 4096 bytes lets the earlier 1094-byte file
        // through but stops the 65982-byte one part way.
        filekinds::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_EQ(SaveGrayBmp(path.c_str(), 242, 266, Image(242, 266, 9).data()), 0);
    }
    EXPECT_EQ(ReadAll(path), before);
    // Only the original name is left, so a failed save leaves no partial or extra file behind.
    EXPECT_EQ(filekinds::NamesIn(m_folder.Path("")), std::vector<std::string>{"kept.bmp"});
}

// Every grey, every padding, and an image of the sensor's size read back unchanged.
TEST_F(GrayBmp, SavedImagesReadBackUnchanged) {
    struct Size {
        int width;
        int height;
    };
    // Rows of widths 16, 242/202 and 193/1 need 0, 2 and 3 bytes of padding; heights and widths of
    // 1 cover single rows and columns.
    for (const Size size : {Size{16, 16}, Size{242, 266}, Size{202, 258}, Size{193, 1}, Size{1, 3}}) {
        Bytes pixels = Image(size.width, size.height, 5);
        if (size.width == 16) {
            // 256 pixels set to 0..255, so each grey level is written and read back once.
            for (size_t i = 0; i < pixels.size(); ++i) {
                pixels[i] = static_cast<uint8_t>(i);
            }
        }
        // Each size reuses the same path, so every save overwrites the previous round's file.
        const std::string path = m_folder.Path("round.bmp");
        ASSERT_EQ(SaveGrayBmp(path.c_str(), size.width, size.height, pixels.data()), 1);
        std::unique_ptr<uint8_t[]> read;
        int width = 0;
        int height = 0;
        ASSERT_EQ(LoadBmpGray(path.c_str(), read, width, height, kMaxPixels), 0) << size.width;
        ASSERT_EQ(width, size.width);
        ASSERT_EQ(height, size.height);
        // Only width*height bytes are compared, the size the saved image had.
        EXPECT_EQ(Bytes(read.get(), read.get() + pixels.size()), pixels) << size.width;
    }
}

TEST_F(GrayBmp, ColoursBecomeGreyByTheirWeights) {
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x0A141E, 0x000000};
    BmpLayout layout;
    layout.width = 6;
    layout.height = 1;
    layout.bits = 24;
    // Height is 1, so only x picks the colour.
    layout.pixel = [&](int x, int) { return colours[x]; };
    const std::string path = m_folder.Write("colours.bmp", MakeBmp(layout));
    std::unique_ptr<uint8_t[]> grey;
    int width = 0;
    int height = 0;
    ASSERT_EQ(LoadBmpGray(path.c_str(), grey, width, height, kMaxPixels), 0);
    ASSERT_EQ(width, 6);
    // Red 76.2, green 149.7, blue 29.1, and (10, 20, 30) 18.2, each plus a half, cut toward zero.
    EXPECT_EQ(Bytes(grey.get(), grey.get() + 6), (Bytes{76, 150, 29, 255, 18, 0}));
}

TEST_F(GrayBmp, FourBitPaletteGreysReadBack) {
    BmpLayout layout;
    layout.width = 16;
    layout.height = 2;
    layout.bits = 4;
    // Row y == 0 runs indices 0..15 and row 1 runs them backwards, so a swapped row order would
    // show.
    layout.pixel = [](int x, int y) { return static_cast<uint32_t>(y == 0 ? x : 15 - x); };
    const std::string path = m_folder.Write("four.bmp", MakeBmp(layout));
    std::unique_ptr<uint8_t[]> grey;
    int width = 0;
    int height = 0;
    ASSERT_EQ(LoadBmpGray(path.c_str(), grey, width, height, kMaxPixels), 0);
    for (int x = 0; x < 16; ++x) {
        // Index k is expected as grey k * 17, so 0..15 spans 0..255.
        EXPECT_EQ(grey[x], x * 17);
        EXPECT_EQ(grey[16 + x], (15 - x) * 17);
    }
}

// The kind of file is told by the last four characters of the path, in any case.
TEST_F(GrayBmp, OnlyPathsEndingInBmpAreRead) {
    // The same valid file goes under every name, so only the name decides the result.
    const Bytes file = MakeBmp(BmpLayout());
    const struct {
        const char* name;
        int result;
    } cases[] = {{"finger.bmp", 0}, {"finger.BMP", 0}, {"finger.bMp", 0},  {".bmp", 0},
                 {"finger.jpg", 1}, {"finger.JPG", 1}, {"finger.bmpx", 1}, {"fingerbmp", 1},
                 {"finger_bmp", 1}, {"finger.dib", 1}};
    for (const auto& c : cases) {
        const std::string path = m_folder.Write(c.name, file);
        std::unique_ptr<uint8_t[]> grey;
        int width = -1;
        int height = -1;
        EXPECT_EQ(LoadBmpGray(path.c_str(), grey, width, height, kMaxPixels), c.result) << c.name;
        // The pixel buffer is filled only when the read succeeds.
        EXPECT_EQ(grey != nullptr, c.result == 0) << c.name;
    }
    std::unique_ptr<uint8_t[]> grey;
    int width = 0;
    int height = 0;
    EXPECT_EQ(LoadBmpGray("bmp", grey, width, height, kMaxPixels), 1) << "shorter than four characters";
}

TEST_F(GrayBmp, ReaderFailuresGiveNoPixels) {
    BmpLayout compressed;
    // A nonzero compression field must be refused.
    compressed.compression = 1;
    const Bytes truncated = [] {
        Bytes b = MakeBmp(BmpLayout());
        // Cuts the file 3 bytes past the 1078-byte header and palette, leaving the pixel rows
        // incomplete.
        b.resize(1078 + 3);
        return b;
    }();
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"compressed.bmp", MakeBmp(compressed)}, {"short.bmp", truncated}, {"text.bmp", Bytes{'h', 'i'}}};
    for (const auto& c : cases) {
        const std::string path = m_folder.Write(c.name, c.bytes);
        std::unique_ptr<uint8_t[]> grey;
        int width = -1;
        int height = -1;
        EXPECT_EQ(LoadBmpGray(path.c_str(), grey, width, height, kMaxPixels), 1) << c.name;
        EXPECT_EQ(grey, nullptr) << c.name;
    }
    std::unique_ptr<uint8_t[]> grey;
    int width = 0;
    int height = 0;
    EXPECT_EQ(LoadBmpGray(m_folder.Path("none.bmp").c_str(), grey, width, height, kMaxPixels), 1);
    const std::string path = m_folder.Write("big.bmp", MakeBmp(BmpLayout()));
    // A cap of 11 is below the default layout's pixel count, so the reader refuses it rather than
    // allocating.
    EXPECT_EQ(LoadBmpGray(path.c_str(), grey, width, height, 11), 1) << "more pixels than the caller holds";
}

}  // namespace
