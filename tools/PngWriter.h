// A PNG file of 8-bit RGB written row by row through libpng.
#pragma once

#include <png.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace rtl {
class FileStream;
}

namespace tools {

class PngWriter {
public:
    // Writes the signature and the header.
    PngWriter(rtl::FileStream& stream, int width, int height);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // `count` rows one after another, each the red, green and blue bytes of its pixels from the left; the rows come
    // top to bottom.
    void writeRows(const std::uint8_t* rows, int count);
    // Writes what the compressor holds and the end of the file, once every row is written.
    void finish();

private:
    // Runs a call into libpng, whose errors return here by longjmp, and throws what went wrong.
    template <class Call>
    void guarded(Call call);
    static void writeData(png_structp png, png_bytep data, std::size_t size);
    static void flushData(png_structp png);
    [[noreturn]] static void fail(png_structp png, png_const_charp message);
    static void warn(png_structp png, png_const_charp message);

    rtl::FileStream& stream_;
    std::size_t rowBytes_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    // The stream's exception, or libpng's message, from the last call that failed.
    static constexpr std::size_t messageSize = 256;
    std::exception_ptr writeFailure_;
    std::array<char, messageSize> message_{};
};

}  // namespace tools
