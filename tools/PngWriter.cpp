// A PNG file of 8-bit RGB written row by row through libpng, into a file stream.
#include "PngWriter.h"

#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>

#include "rtl/FileStream.h"

namespace tools {
namespace {

constexpr int bitDepth = 8;
// The compressor's output goes to the stream in chunks of this size, each a call of the system.
constexpr std::size_t chunkSize = std::size_t{1} << 20U;
// The fastest compression and no row filters (LARGE_PICTURES.md): the compressor runs on one thread and sets the
// pace of a large picture. The bands of flat colour compress well without filters; libpng's default (level 6,
// every filter tried on every row) took four to seven times as long and made larger files of views near the set.
constexpr int compressionLevel = Z_BEST_SPEED;

}  // namespace

PngWriter::PngWriter(rtl::FileStream& stream, int width, int height)
    : stream_(stream),
      rowBytes_(static_cast<std::size_t>(width) * 3),
      png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &fail, &warn)) {
    if (png_ != nullptr) {
        info_ = png_create_info_struct(png_);
    }
    if (info_ == nullptr) {
        png_destroy_write_struct(&png_, nullptr);
        throw std::bad_alloc();
    }
    try {
        guarded([&] {
            png_set_write_fn(png_, this, &writeData, &flushData);
            png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
                         PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_compression_buffer_size(png_, chunkSize);
            png_set_compression_level(png_, compressionLevel);
            png_set_compression_strategy(png_, Z_DEFAULT_STRATEGY);
            png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_write_info(png_, info_);
        });
    } catch (...) {
        png_destroy_write_struct(&png_, &info_);
        throw;
    }
}

PngWriter::~PngWriter() {
    png_destroy_write_struct(&png_, &info_);
}

void PngWriter::writeRows(const std::uint8_t* rows, int count) {
    guarded([&] {
        for (int row = 0; row < count; ++row) {
            png_write_row(png_, rows + rowBytes_ * static_cast<std::size_t>(row));
        }
    });
}

void PngWriter::finish() {
    guarded([&] { png_write_end(png_, nullptr); });
}

template <class Call>
void PngWriter::guarded(Call call) {
    // libpng reports its errors only by a longjmp from the error handler: none of the frames it leaves has an object
    // to destroy, and the stream's exception waits in writeFailure_.
    if (setjmp(png_jmpbuf(png_)) != 0) {  // NOLINT(cert-err52-cpp)
        if (writeFailure_) {
            std::rethrow_exception(std::exchange(writeFailure_, nullptr));
        }
        throw std::runtime_error(message_.data());
    }
    call();
}

void PngWriter::writeData(png_structp png, png_bytep data, std::size_t size) {
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    try {
        writer->stream_.write(data, size);
        return;
    } catch (...) {
        writer->writeFailure_ = std::current_exception();
    }
    png_error(png, "write failed");
}

// The stream writes every byte at once; it is synced when committed.
void PngWriter::flushData(png_structp /*png*/) {}

void PngWriter::fail(png_structp png, png_const_charp message) {
    // Copied, as libpng may have formatted it on the stack that the jump leaves.
    std::array<char, messageSize>& copy = static_cast<PngWriter*>(png_get_error_ptr(png))->message_;
    std::snprintf(copy.data(), copy.size(), "%s", message);
    png_longjmp(png, 1);
}

// A warning is of no use to the user: every field written is the writer's own.
void PngWriter::warn(png_structp /*png*/, png_const_charp /*message*/) {}

}  // namespace tools
