// Dispatch of columns to the kernel of their path.
#include "engine/EscapeKernel.h"

#include <algorithm>

namespace engine {

namespace {

// Copies the one column's counts out.
class CountsCopy final : public ColumnSink {
public:
    explicit CountsCopy(int* counts) : counts_(counts) {}
    void takeColumn(int /*column*/, const int* counts) override { std::copy(counts, counts + gridSize, counts_); }

private:
    int* counts_ = nullptr;
};

}  // namespace

void escapeColumn(RenderPath path, const ColumnInput& input, int* counts) {
    CountsCopy copy(counts);
    escapeColumns(path, ColumnsInput{&input.p, 1, input.q, input.hint, input.shortcuts}, copy);
}

void escapeColumns(RenderPath path, const ColumnsInput& input, ColumnSink& sink) {
    switch (path) {
#if defined(__x86_64__)
    case RenderPath::sse2:
        escapeColumnsSse2(input, sink);
        return;
    case RenderPath::avx2:
        escapeColumnsAvx2(input, sink);
        return;
    case RenderPath::avx512:
        escapeColumnsAvx512(input, sink);
        return;
    case RenderPath::neon:
#elif defined(__aarch64__)
    case RenderPath::neon:
        escapeColumnsNeon(input, sink);
        return;
    case RenderPath::sse2:
    case RenderPath::avx2:
    case RenderPath::avx512:
#else
    case RenderPath::sse2:
    case RenderPath::avx2:
    case RenderPath::avx512:
    case RenderPath::neon:
#endif
    case RenderPath::plain:
        break;
    }
    int counts[gridSize];
    for (int column = 0; column < input.columnCount; ++column) {
        for (int y = 0; y < gridSize; ++y) {
            counts[y] = escapeCount(input.p[column], input.q[y]);
        }
        sink.takeColumn(column, counts);
    }
}

std::int64_t tightLoopIterations(RenderPath path, std::int64_t windows) {
    switch (path) {
#if defined(__x86_64__)
    case RenderPath::sse2:
        return tightLoopSse2(windows);
    case RenderPath::avx2:
        return tightLoopAvx2(windows);
    case RenderPath::avx512:
        return tightLoopAvx512(windows);
    case RenderPath::neon:
#elif defined(__aarch64__)
    case RenderPath::neon:
        return tightLoopNeon(windows);
    case RenderPath::sse2:
    case RenderPath::avx2:
    case RenderPath::avx512:
#else
    case RenderPath::sse2:
    case RenderPath::avx2:
    case RenderPath::avx512:
    case RenderPath::neon:
#endif
    case RenderPath::plain:
        break;
    }
    return 0;
}

}  // namespace engine
