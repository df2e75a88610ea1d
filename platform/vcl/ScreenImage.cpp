// Conversion of a bitmap's columns into the rows of a screen image.
#include "vcl/ScreenImage.h"

#include <QImage>
#include <cstdint>
#include <cstring>

// On x86-64 a second copy in AVX instructions, chosen where the processor has them: Qt's painting before it can
// leave the upper halves of the vector registers in use, which made this copy's plain SSE instructions three to
// four times slower in the window bench; the AVX copy does not mind them and clears them on its way out.
#if defined(__x86_64__)
#define COPY_TO_SCREEN_IMAGE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define COPY_TO_SCREEN_IMAGE_CLONES
#endif

namespace vcl {
namespace {

// Four pixels; GCC's and Clang's vector extension, so that every processor gets its own vector code.
using Pixels = std::uint32_t __attribute__((vector_size(16)));

[[nodiscard]] Pixels load(const rtl::Color* from) {
    Pixels pixels;
    std::memcpy(&pixels, from, sizeof pixels);
    return pixels;
}

void store(uchar* to, Pixels pixels) {
    std::memcpy(to, &pixels, sizeof pixels);
}

// 0x00BBGGRR into 0xFFRRGGBB, of one pixel or of four.
template <typename Colors>
[[nodiscard]] Colors screenColors(Colors color) {
    return (color & 0xFFU) << 16U | (color & 0xFF00U) | (color >> 16U & 0xFFU) | 0xFF000000U;
}

}  // namespace

// The bitmap holds columns, the image rows: blocks of four columns by four rows are turned around in registers, so
// that every load and store moves four pixels.
COPY_TO_SCREEN_IMAGE_CLONES
void copyToScreenImage(const rtl::Bitmap& bitmap, QImage& image) {
    const int width = bitmap.width();
    const int height = bitmap.height();
    uchar* const top = image.bits();
    const qsizetype rowBytes = image.bytesPerLine();
    const int blockWidth = width / 4 * 4;
    const int blockHeight = height / 4 * 4;
    for (int x = 0; x < blockWidth; x += 4) {
        const rtl::Color* const first = bitmap.column(x);
        const rtl::Color* const second = bitmap.column(x + 1);
        const rtl::Color* const third = bitmap.column(x + 2);
        const rtl::Color* const fourth = bitmap.column(x + 3);
        uchar* at = top + static_cast<qsizetype>(x) * 4;
        int y = 0;
        for (; y < blockHeight; y += 4) {
            const Pixels a = screenColors(load(first + y));
            const Pixels b = screenColors(load(second + y));
            const Pixels c = screenColors(load(third + y));
            const Pixels d = screenColors(load(fourth + y));
            const Pixels abUpper = __builtin_shufflevector(a, b, 0, 4, 1, 5);
            const Pixels abLower = __builtin_shufflevector(a, b, 2, 6, 3, 7);
            const Pixels cdUpper = __builtin_shufflevector(c, d, 0, 4, 1, 5);
            const Pixels cdLower = __builtin_shufflevector(c, d, 2, 6, 3, 7);
            store(at, __builtin_shufflevector(abUpper, cdUpper, 0, 1, 4, 5));
            store(at + rowBytes, __builtin_shufflevector(abUpper, cdUpper, 2, 3, 6, 7));
            store(at + 2 * rowBytes, __builtin_shufflevector(abLower, cdLower, 0, 1, 4, 5));
            store(at + 3 * rowBytes, __builtin_shufflevector(abLower, cdLower, 2, 3, 6, 7));
            at += 4 * rowBytes;
        }
        for (; y < height; ++y) {
            const std::uint32_t row[4] = {screenColors(first[y]), screenColors(second[y]), screenColors(third[y]),
                                          screenColors(fourth[y])};
            std::memcpy(at, row, sizeof row);
            at += rowBytes;
        }
    }
    for (int x = blockWidth; x < width; ++x) {
        const rtl::Color* const column = bitmap.column(x);
        uchar* at = top + static_cast<qsizetype>(x) * 4;
        for (int y = 0; y < height; ++y) {
            const std::uint32_t pixel = screenColors(column[y]);
            std::memcpy(at, &pixel, sizeof pixel);
            at += rowBytes;
        }
    }
}

}  // namespace vcl
