// A PNG file whose image data is deflated in pieces on many threads, as pigz does for gzip: each piece a run of raw
// deflate blocks of its own, ended by a sync flush (the last by the final block), the pieces joined in order after
// the zlib header and followed by the Adler-32 of all the rows, combined from the pieces' own. libpng writes the
// chunks around it; its own writing of the image data runs one deflate stream on one thread, so IDAT and IEND are
// written here through png_write_chunk.
#include "PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "PictureColors.h"
#include "rtl/FileStream.h"

namespace tools {
namespace {

constexpr int bitDepth = 8;
constexpr std::size_t rgbBytes = 3;
// The fastest compression, of runs alone, of rows less the row above (LARGE_PICTURES.md): the bands of flat colour
// are runs of one palette index, and the up filter turns the rows inside a band into runs of zeros. Against the
// fastest level of every kind of match and no filter, the seahorse valley's file is 17 % smaller and the compression
// a third faster.
constexpr int compressionLevel = Z_BEST_SPEED;
constexpr int strategy = Z_RLE;
constexpr int rawDeflate = -15;
constexpr int memoryLevel = 8;
// The zlib header of a stream of a 32 KB window and the fastest level, its check bits included.
constexpr std::array<std::uint8_t, 2> zlibHeader{0x78, 0x01};
constexpr std::uint8_t noFilter = 0;
constexpr std::uint8_t upFilter = 2;
// Bands of flat colour deflate to a small part of their bytes.
constexpr std::size_t expectedShare = 16;
// The output of a piece's compressor grows in steps of at least this many bytes.
constexpr std::size_t leastOutputStep = std::size_t{64} << 10U;

// A raw deflate stream of one piece onto the end of a buffer, its memory given back however it ends.
class PieceDeflater {
public:
    // The buffer grows as the stream needs, from room for an expected share of the input.
    PieceDeflater(std::vector<std::uint8_t>& out, std::size_t expected) : out_(out), used_(out.size()) {
        if (deflateInit2(&stream_, compressionLevel, Z_DEFLATED, rawDeflate, memoryLevel, strategy) != Z_OK) {
            throw std::bad_alloc();
        }
        out_.resize(used_ + std::max(leastOutputStep, expected));
    }
    ~PieceDeflater() { deflateEnd(&stream_); }
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // Deflates the bytes, then flushes as asked.
    void deflateBytes(const std::uint8_t* bytes, std::size_t size, int flush) {
        stream_.next_in = const_cast<Bytef*>(bytes);  // NOLINT(cppcoreguidelines-pro-type-const-cast): zlib's type
        stream_.avail_in = static_cast<uInt>(size);
        int status = Z_OK;
        do {
            if (used_ == out_.size()) {
                out_.resize(2 * out_.size());
            }
            stream_.next_out = out_.data() + used_;
            stream_.avail_out = static_cast<uInt>(out_.size() - used_);
            status = deflate(&stream_, flush);
            used_ = out_.size() - stream_.avail_out;
            if (status == Z_STREAM_ERROR) {
                throw std::runtime_error("PNG compression failed");
            }
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }

    // Cuts the buffer to what the stream wrote.
    void end() { out_.resize(used_); }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t used_;
    z_stream stream_{};
};

class PngWriter final : public PictureWriter {
public:
    PngWriter(rtl::FileStream& stream, const PictureDescription& picture);
    ~PngWriter() override { png_destroy_write_struct(&png_, &info_); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    [[nodiscard]] engine::RowOrder rowOrder() const override { return engine::RowOrder::topDown; }
    [[nodiscard]] std::vector<std::uint8_t> countValues() const override { return colors_.indexOfCount; }
    void encodeRows(const engine::PixelRows& rows, engine::EncodedRows& encoded) const override;
    void writeRows(const engine::EncodedRows& encoded) override;
    void finish() override;

private:
    [[nodiscard]] bool indexed() const noexcept { return !colors_.palette.empty(); }
    // Runs a call into libpng, whose errors return here by longjmp, and throws what went wrong.
    template <class Call>
    void guarded(Call call);
    static void writeData(png_structp png, png_bytep data, std::size_t size);
    static void flushData(png_structp png);
    [[noreturn]] static void fail(png_structp png, png_const_charp message);
    static void warn(png_structp png, png_const_charp message);

    rtl::FileStream& stream_;
    PictureColors colors_;
    std::size_t rowBytes_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    // The Adler-32 of the rows written so far, with their filter bytes.
    uLong checksum_ = adler32(0, nullptr, 0);
    // The stream's exception, or libpng's message, from the last call that failed.
    static constexpr std::size_t messageSize = 256;
    std::exception_ptr writeFailure_;
    std::array<char, messageSize> message_{};
};

PngWriter::PngWriter(rtl::FileStream& stream, const PictureDescription& picture)
    : stream_(stream),
      colors_(picture.colors),
      rowBytes_(static_cast<std::size_t>(picture.size.width) * (indexed() ? 1 : rgbBytes)),
      png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &fail, &warn)) {
    if (png_ != nullptr) {
        info_ = png_create_info_struct(png_);
    }
    if (info_ == nullptr) {
        png_destroy_write_struct(&png_, nullptr);
        throw std::bad_alloc();
    }
    std::vector<png_color> palette;
    for (const rtl::Color color : colors_.palette) {
        palette.push_back(png_color{red(color), green(color), blue(color)});
    }
    std::vector<png_text> texts;
    for (const auto& [key, value] : picture.texts) {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>(key.c_str());     // NOLINT(cppcoreguidelines-pro-type-const-cast): libpng's type
        text.text = const_cast<char*>(value.c_str());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
        text.text_length = value.size();
        texts.push_back(text);
    }
    try {
        guarded([&] {
            png_set_write_fn(png_, this, &writeData, &flushData);
            png_set_IHDR(png_, info_, static_cast<png_uint_32>(picture.size.width),
                         static_cast<png_uint_32>(picture.size.height), bitDepth,
                         indexed() ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            if (indexed()) {
                png_set_PLTE(png_, info_, palette.data(), static_cast<int>(palette.size()));
            }
            if (!texts.empty()) {
                png_set_text(png_, info_, texts.data(), static_cast<int>(texts.size()));
            }
            png_write_info(png_, info_);
        });
    } catch (...) {
        png_destroy_write_struct(&png_, &info_);
        throw;
    }
}

void PngWriter::encodeRows(const engine::PixelRows& rows, engine::EncodedRows& encoded) const {
    encoded.bytes.clear();
    if (rows.piece == 0) {
        encoded.bytes.assign(zlibHeader.begin(), zlibHeader.end());
    }
    // The row's bytes unfiltered, the row before's, and the filtered row after its filter byte.
    std::vector<std::uint8_t> current(rowBytes_);
    std::vector<std::uint8_t> previous(rowBytes_);
    std::vector<std::uint8_t> line(1 + rowBytes_);
    PieceDeflater deflater(encoded.bytes, line.size() * rows.rows.size() / expectedShare);
    uLong checksum = adler32(0, nullptr, 0);
    for (std::size_t row = 0; row < rows.rows.size(); ++row) {
        const std::uint8_t* values = rows.rows[row];
        if (indexed()) {
            std::memcpy(current.data(), values, rowBytes_);
        } else {
            // Counts of four bytes, where the colours need more than a palette.
            std::uint8_t* pixel = current.data();
            for (int x = 0; x < rows.width; ++x, pixel += rgbBytes) {
                std::uint32_t count = 0;
                std::memcpy(&count, values + static_cast<std::size_t>(x) * sizeof(count), sizeof(count));
                const rtl::Color color = colors_.color(count);
                pixel[0] = red(color);
                pixel[1] = green(color);
                pixel[2] = blue(color);
            }
        }
        // A piece's first row goes unfiltered: the row above it may be gone.
        if (row == 0) {
            line[0] = noFilter;
            std::copy(current.begin(), current.end(), line.begin() + 1);
        } else {
            line[0] = upFilter;
            std::transform(
                current.begin(), current.end(), previous.begin(), line.begin() + 1,
                [](std::uint8_t above, std::uint8_t below) { return static_cast<std::uint8_t>(above - below); });
        }
        std::swap(current, previous);
        checksum = adler32(checksum, line.data(), static_cast<uInt>(line.size()));
        const bool lastRow = row + 1 == rows.rows.size();
        const int flush = !lastRow ? Z_NO_FLUSH : rows.last ? Z_FINISH : Z_SYNC_FLUSH;
        deflater.deflateBytes(line.data(), line.size(), flush);
    }
    deflater.end();
    encoded.checksum = static_cast<std::uint32_t>(checksum);
    encoded.length = line.size() * rows.rows.size();
}

void PngWriter::writeRows(const engine::EncodedRows& encoded) {
    checksum_ = adler32_combine(checksum_, encoded.checksum, static_cast<z_off_t>(encoded.length));
    guarded([&] {
        png_write_chunk(png_, reinterpret_cast<png_const_bytep>("IDAT"),  // NOLINT: libpng names chunks so
                        encoded.bytes.data(), encoded.bytes.size());
    });
}

void PngWriter::finish() {
    const std::array<std::uint8_t, 4> trailer{
        static_cast<std::uint8_t>(checksum_ >> 24U), static_cast<std::uint8_t>(checksum_ >> 16U),
        static_cast<std::uint8_t>(checksum_ >> 8U), static_cast<std::uint8_t>(checksum_)};
    guarded([&] {
        png_write_chunk(png_, reinterpret_cast<png_const_bytep>("IDAT"),  // NOLINT: libpng names chunks so
                        trailer.data(), trailer.size());
        png_write_chunk(png_, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);  // NOLINT: as above
    });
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

}  // namespace

std::unique_ptr<PictureWriter> makePngWriter(rtl::FileStream& stream, const PictureDescription& picture) {
    return std::make_unique<PngWriter>(stream, picture);
}

}  // namespace tools
