// Tests of the BMP encoder: header fields, row padding, pixel and channel order, and decoding by other programs.
#include "rtl/BmpWriter.h"

#include "TempDir.h"
#include "rtl/Bitmap.h"
#include "rtl/FileStream.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t pixelOffset = 54;

std::uint32_t field(const Bytes& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    }
    return value;
}

std::uint32_t u16(const Bytes& bytes, std::size_t at) {
    return field(bytes, at, 2);
}
std::uint32_t u32(const Bytes& bytes, std::size_t at) {
    return field(bytes, at, 4);
}
std::int32_t s32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::int32_t>(field(bytes, at, 4));
}

// A pattern in which neighbouring pixels and the three channels all differ.
rtl::Color patternColor(int x, int y) {
    const auto red = static_cast<rtl::Color>((x * 7 + y * 13) & 0xFF);
    const auto green = static_cast<rtl::Color>((x * 29 + 50) & 0xFF) ^ static_cast<rtl::Color>(y & 0xFF);
    const auto blue = static_cast<rtl::Color>((y * 31 + x * 3 + 100) & 0xFF);
    return blue << 16 | green << 8 | red;
}

rtl::Bitmap patternBitmap(int width, int height) {
    rtl::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bitmap.setPixel(x, y, patternColor(x, y));
        }
    }
    return bitmap;
}

Bytes readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SizeCase {
    int width;
    int height;
    std::size_t rowBytes;  // three bytes a pixel, padded to a multiple of four
};

class BmpHeaderTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BmpHeaderTest, FieldsDescribeTheBitmap) {
    const SizeCase size = GetParam();
    const Bytes bytes = rtl::encodeBmp(rtl::Bitmap(size.width, size.height));
    const std::size_t imageSize = size.rowBytes * static_cast<std::size_t>(size.height);

    ASSERT_EQ(bytes.size(), pixelOffset + imageSize);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(u32(bytes, 2), bytes.size());
    EXPECT_EQ(u16(bytes, 6), 0u);
    EXPECT_EQ(u16(bytes, 8), 0u);
    EXPECT_EQ(u32(bytes, 10), pixelOffset);
    EXPECT_EQ(u32(bytes, 14), 40u);
    EXPECT_EQ(s32(bytes, 18), size.width);
    EXPECT_EQ(s32(bytes, 22), size.height);
    EXPECT_EQ(u16(bytes, 26), 1u);
    EXPECT_EQ(u16(bytes, 28), 24u);
    EXPECT_EQ(u32(bytes, 30), 0u);
    EXPECT_EQ(u32(bytes, 34), imageSize);
    EXPECT_EQ(u32(bytes, 38), 3780u);
    EXPECT_EQ(u32(bytes, 42), 3780u);
    EXPECT_EQ(u32(bytes, 46), 0u);
    EXPECT_EQ(u32(bytes, 50), 0u);
}

TEST_P(BmpHeaderTest, PaddingBytesAreZero) {
    const SizeCase size = GetParam();
    rtl::Bitmap white(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            white.setPixel(x, y, 0x00FFFFFF);
        }
    }
    const Bytes bytes = rtl::encodeBmp(white);
    const std::size_t pixelBytes = static_cast<std::size_t>(size.width) * 3;
    ASSERT_EQ(bytes.size(), pixelOffset + size.rowBytes * static_cast<std::size_t>(size.height));
    for (std::size_t at = pixelOffset; at < bytes.size(); ++at) {
        const bool padding = (at - pixelOffset) % size.rowBytes >= pixelBytes;
        EXPECT_EQ(bytes[at], padding ? 0x00 : 0xFF) << "byte " << at;
    }
}

// Rows in the file's bytes, bottom row first, as a large picture is written: one at a time (gathered), in runs, and
// all at once (written as they come), the same file as the whole bitmap's encoding.
TEST_P(BmpHeaderTest, RowByRowGivesTheSameFile) {
    const SizeCase size = GetParam();
    const rtl::Bitmap bitmap = patternBitmap(size.width, size.height);
    const Bytes encoded = rtl::encodeBmp(bitmap);
    for (const int run : {1, 7, std::max(size.height, 1)}) {
        SCOPED_TRACE("runs of " + std::to_string(run) + " rows");
        const TempDir dir;
        {
            rtl::FileStream stream(dir.file("rows.bmp"));
            rtl::BmpRowWriter writer(stream, size.width, size.height);
            for (int first = 0; first < size.height; first += run) {
                writer.writeRows(encoded.data() + pixelOffset + size.rowBytes * static_cast<std::size_t>(first),
                                 std::min(run, size.height - first));
            }
            writer.finish();
            stream.commit();
        }
        EXPECT_EQ(readFile(dir.file("rows.bmp")), encoded);
    }
}

// An empty bitmap gets an honest header and no pixels. No reader here opens a BMP with a zero side (ImageMagick,
// netpbm and Pillow all refuse it), and a made-up 1x1 picture would be a lie about the size.
INSTANTIATE_TEST_SUITE_P(Sizes, BmpHeaderTest,
                         ::testing::Values(SizeCase{500, 500, 1500}, SizeCase{1, 1, 4}, SizeCase{2, 2, 8},
                                           SizeCase{3, 5, 12}, SizeCase{5, 3, 16}, SizeCase{499, 7, 1500},
                                           SizeCase{1, 499, 4}, SizeCase{4, 1, 12}, SizeCase{500, 1, 1500},
                                           SizeCase{0, 0, 0}, SizeCase{0, 4, 0}, SizeCase{4, 0, 12},
                                           // More than the megabyte that a row-by-row file gathers before a write.
                                           SizeCase{1001, 400, 3004}));

// 65535 columns take 196608 bytes a row: 21845 rows fit in the format's 32-bit sizes, 21846 do not.
TEST(BmpWriterTest, TheFileSizeMustFitThirtyTwoBits) {
    EXPECT_EQ(rtl::bmpFileSize(500, 500), 750054U);
    EXPECT_EQ(rtl::bmpFileSize(65535, 21845), 54U + 196608U * 21845U);
    EXPECT_FALSE(rtl::bmpFileSize(65535, 21846).has_value());
    EXPECT_FALSE(rtl::bmpFileSize(37838, 37838).has_value());
    const TempDir dir;
    rtl::FileStream stream(dir.file("huge.bmp"));
    EXPECT_THROW(rtl::BmpRowWriter(stream, 65535, 21846), std::length_error);
}

TEST(BmpWriterTest, RowsGoBottomUp) {
    constexpr int width = 3;
    constexpr int height = 4;
    constexpr std::size_t rowBytes = 12;
    const Bytes bytes = rtl::encodeBmp(patternBitmap(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at =
                pixelOffset + static_cast<std::size_t>(height - 1 - y) * rowBytes + static_cast<std::size_t>(x) * 3;
            const rtl::Color written = static_cast<rtl::Color>(bytes.at(at)) << 16 |
                                       static_cast<rtl::Color>(bytes.at(at + 1)) << 8 | bytes.at(at + 2);
            EXPECT_EQ(written, patternColor(x, y)) << x << "," << y;
        }
    }
}

TEST(BmpWriterTest, TopLeftPixelStartsTheLastRow) {
    rtl::Bitmap bitmap(2, 3);
    bitmap.setPixel(0, 0, 0x000000FF);
    const Bytes bytes = rtl::encodeBmp(bitmap);
    constexpr std::size_t lastRow = pixelOffset + std::size_t{2} * 8;
    EXPECT_EQ((Bytes{bytes.begin() + lastRow, bytes.begin() + lastRow + 3}), (Bytes{0x00, 0x00, 0xFF}));
    EXPECT_EQ((Bytes{bytes.begin() + pixelOffset, bytes.begin() + pixelOffset + 3}), (Bytes{0x00, 0x00, 0x00}));
}

struct ChannelCase {
    rtl::Color color;
    std::array<std::uint8_t, 3> blueGreenRed;
};

class BmpChannelTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(BmpChannelTest, PixelIsBlueGreenRed) {
    rtl::Bitmap bitmap(1, 1);
    bitmap.setPixel(0, 0, GetParam().color);
    const Bytes bytes = rtl::encodeBmp(bitmap);
    const std::array<std::uint8_t, 3> written{bytes.at(pixelOffset), bytes.at(pixelOffset + 1),
                                              bytes.at(pixelOffset + 2)};
    EXPECT_EQ(written, GetParam().blueGreenRed);
}

INSTANTIATE_TEST_SUITE_P(Colors, BmpChannelTest,
                         ::testing::Values(ChannelCase{0x000000FF, {0x00, 0x00, 0xFF}},
                                           ChannelCase{0x0000FF00, {0x00, 0xFF, 0x00}},
                                           ChannelCase{0x00FF0000, {0xFF, 0x00, 0x00}},
                                           ChannelCase{0x00332211, {0x33, 0x22, 0x11}},
                                           ChannelCase{0xAB332211, {0x33, 0x22, 0x11}}));

TEST(BmpWriterTest, WriteBmpWritesTheEncodingAndLeavesTheCommitToTheCaller) {
    const TempDir dir;
    const rtl::Bitmap bitmap = patternBitmap(5, 3);
    {
        rtl::FileStream stream(dir.file("kept.bmp"));
        rtl::writeBmp(bitmap, stream);
        stream.commit();
    }
    {
        rtl::FileStream stream(dir.file("dropped.bmp"));
        rtl::writeBmp(bitmap, stream);
    }
    EXPECT_EQ(readFile(dir.file("kept.bmp")), rtl::encodeBmp(bitmap));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"kept.bmp"});
}

struct CommandResult {
    std::string output;
    int exitCode = -1;
};

CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        result.output.append(chunk.data(), got);
    }
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct Reader {
    const char* name;
    std::vector<std::string> programs;
    // Turns a BMP file into a plain (P3) PPM on standard output; %s is the file.
    std::string command;
};

std::string commandFor(const Reader& reader, const std::string& file) {
    std::string command = reader.command;
    command.replace(command.find("%s"), 2, "'" + file + "'");
    return command;
}

// The pixels of a plain PPM, top row first, as 0x00BBGGRR.
std::vector<rtl::Color> plainPpmPixels(const std::string& text, int& width, int& height) {
    std::istringstream in(text);
    std::string magic;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    if (magic != "P3" || maxValue != 255) {
        return {};
    }
    std::vector<rtl::Color> pixels;
    rtl::Color red = 0;
    rtl::Color green = 0;
    rtl::Color blue = 0;
    while (in >> red >> green >> blue) {
        pixels.push_back(blue << 16 | green << 8 | red);
    }
    return pixels;
}

const std::vector<Reader>& readers() {
    static const std::vector<Reader> list{
        {"netpbm", {"/usr/bin/bmptopnm", "/usr/bin/pnmnoraw"}, "/usr/bin/bmptopnm %s 2>/dev/null | /usr/bin/pnmnoraw"},
        {"ImageMagick", {"/usr/bin/convert"}, "/usr/bin/convert %s -compress none ppm:-"},
        {"Pillow",
         {"/usr/bin/python3"},
         "/usr/bin/python3 -c 'import sys\n"
         "from PIL import Image\n"
         "im = Image.open(sys.argv[1]).convert(\"RGB\")\n"
         "print(\"P3\", im.size[0], im.size[1], 255)\n"
         "for r, g, b in im.getdata(): print(r, g, b)' %s"},
    };
    return list;
}

class BmpReaderTest : public ::testing::TestWithParam<std::tuple<std::size_t, std::pair<int, int>>> {};

TEST_P(BmpReaderTest, AnotherProgramDecodesTheSamePixels) {
    const Reader& reader = readers().at(std::get<0>(GetParam()));
    const auto [width, height] = std::get<1>(GetParam());
    for (const std::string& program : reader.programs) {
        if (!std::filesystem::exists(program)) {
            GTEST_SKIP() << program << " is not installed";
        }
    }
    const TempDir dir;
    const std::string file = dir.file("pattern.bmp");
    {
        rtl::FileStream stream(file);
        rtl::writeBmp(patternBitmap(width, height), stream);
        stream.commit();
    }

    const CommandResult decoded = run(commandFor(reader, file));
    ASSERT_EQ(decoded.exitCode, 0) << reader.name << " failed: " << decoded.output.substr(0, 200);
    int decodedWidth = 0;
    int decodedHeight = 0;
    const std::vector<rtl::Color> pixels = plainPpmPixels(decoded.output, decodedWidth, decodedHeight);
    ASSERT_EQ(decodedWidth, width);
    ASSERT_EQ(decodedHeight, height);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * width + x)], patternColor(x, y))
                << reader.name << " at " << x << "," << y;
        }
    }
}

const auto oddSizes = ::testing::Values(std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 2}, std::pair{5, 7},
                                        std::pair{499, 3}, std::pair{1, 9}, std::pair{500, 2});

std::string readerCaseName(const ::testing::TestParamInfo<BmpReaderTest::ParamType>& info) {
    const auto& [width, height] = std::get<1>(info.param);
    return std::string(readers().at(std::get<0>(info.param)).name) + "_" + std::to_string(width) + "x" +
           std::to_string(height);
}

INSTANTIATE_TEST_SUITE_P(Readers, BmpReaderTest, ::testing::Combine(::testing::Values(0u, 1u, 2u), oddSizes),
                         readerCaseName);

class BmpIdentifyTest : public ::testing::TestWithParam<std::pair<int, int>> {};

// ImageMagick with -regard-warnings fails on any header field that does not add up.
TEST_P(BmpIdentifyTest, StrictReaderFindsNothingWrong) {
    const char* const identify = "/usr/bin/identify";
    if (!std::filesystem::exists(identify)) {
        GTEST_SKIP() << identify << " is not installed";
    }
    const auto [width, height] = GetParam();
    const TempDir dir;
    const std::string file = dir.file("pattern.bmp");
    {
        rtl::FileStream stream(file);
        rtl::writeBmp(patternBitmap(width, height), stream);
        stream.commit();
    }
    const CommandResult result =
        run(std::string(identify) + " -regard-warnings -format '%m %w %h' '" + file + "' 2>&1");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "BMP3 " + std::to_string(width) + " " + std::to_string(height));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpIdentifyTest, oddSizes);

}  // namespace
