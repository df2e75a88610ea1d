// Dispatch of a column to the kernel of its path.
#include "engine/EscapeKernel.h"

namespace engine {

void escapeColumn(RenderPath path, const ColumnInput& input, int* counts) {
    switch (path) {
#if defined(__x86_64__)
        case RenderPath::sse2:
            escapeColumnSse2(input, counts);
            return;
        case RenderPath::avx2:
            escapeColumnAvx2(input, counts);
            return;
        case RenderPath::avx512:
            escapeColumnAvx512(input, counts);
            return;
#else
        case RenderPath::sse2:
        case RenderPath::avx2:
        case RenderPath::avx512:
#endif
        case RenderPath::plain:
            break;
    }
    for (int y = 0; y < gridSize; ++y) {
        counts[y] = escapeCount(input.p, input.q[y]);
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
#else
        case RenderPath::sse2:
        case RenderPath::avx2:
        case RenderPath::avx512:
#endif
        case RenderPath::plain:
            break;
    }
    return 0;
}

}  // namespace engine
